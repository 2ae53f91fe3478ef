#!/usr/bin/env python3
"""Makes an animated PNG (APNG) from a spin strip and its atlas data, to show a
strip as the turning galaxies a game would play from it.

    python3 tools/spin_animation.py Out-spin.json spin.png [--galaxies N] [--ms 80]

Each animation of the atlas (one per galaxy) becomes one column of the picture,
the first N of them side by side; every picture frame shows turn k of each.
Needs Pillow (Debian: python3-pil).
"""
import argparse
import json
import os
import sys

from PIL import Image


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("atlas", help="the strip's JSON file, e.g. Out-spin.json")
    parser.add_argument("output", help="the animated PNG to write")
    parser.add_argument("--galaxies", type=int, default=4, help="how many galaxies side by side (default 4)")
    parser.add_argument("--ms", type=int, default=80, help="milliseconds per frame (default 80)")
    args = parser.parse_args()

    with open(args.atlas, encoding="utf-8") as f:
        atlas = json.load(f)
    if "animations" not in atlas:
        sys.exit(f"{args.atlas}: no animations (is it a spin strip's atlas?)")
    strip = Image.open(os.path.join(os.path.dirname(args.atlas), atlas["meta"]["image"])).convert("RGBA")
    galaxies = list(atlas["animations"].values())[: max(args.galaxies, 1)]
    turns = len(galaxies[0])
    first = atlas["frames"][galaxies[0][0]]["frame"]
    w, h = first["w"], first["h"]

    frames = []
    for turn in range(turns):
        picture = Image.new("RGBA", (w * len(galaxies), h), (0, 0, 0, 0))
        for column, names in enumerate(galaxies):
            r = atlas["frames"][names[turn]]["frame"]
            picture.paste(strip.crop((r["x"], r["y"], r["x"] + r["w"], r["y"] + r["h"])), (column * w, 0))
        frames.append(picture)
    frames[0].save(args.output, save_all=True, append_images=frames[1:], duration=args.ms, loop=0,
                   disposal=1, blend=0)


if __name__ == "__main__":
    main()
