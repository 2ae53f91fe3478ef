"""Prints the atlas JSON files named on the command line as plain lines, read
with Python's own json module so that the tool's JSON is checked by a reader
that shares no code with it:

    file <image> <width> <height> <scale>
    frame <name> <x> <y> <w> <h> <rotated> <trimmed> <cell> <style> <hue> <state> <cellSeed>
    animation <name> <count> <frame name> ...
"""
import json
import sys


def main(paths):
    for path in paths:
        with open(path, encoding="utf-8") as f:
            atlas = json.load(f)
        meta = atlas["meta"]
        print("file", meta["image"], meta["size"]["w"], meta["size"]["h"], meta["scale"])
        for name, frame in atlas["frames"].items():
            r = frame["frame"]
            assert frame["spriteSourceSize"] == {"x": 0, "y": 0, "w": r["w"], "h": r["h"]}, name
            assert frame["sourceSize"] == {"w": r["w"], "h": r["h"]}, name
            print("frame", name, r["x"], r["y"], r["w"], r["h"], int(frame["rotated"]), int(frame["trimmed"]),
                  frame["cell"], frame["style"], frame["hue"], frame["state"], frame["cellSeed"])
        for name, frames in atlas.get("animations", {}).items():
            print("animation", name, len(frames), *frames)


if __name__ == "__main__":
    main(sys.argv[1:])
