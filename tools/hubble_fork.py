#!/usr/bin/python3
"""Paints docs/hubble-sequence.png: the tuning fork of Hubble types, every
galaxy of it painted by galaxy-sheet.

    tools/hubble_fork.py build/bin/galaxy-sheet docs/hubble-sequence.png

Ellipticals E0, E3 and E6 make the handle, the lenticular S0 sits where it
forks, the spirals Sa to Sd run along the upper prong and the barred spirals
SBa to SBd along the lower one, the irregular past their ends. Fixed seeds:
the same tool paints the same picture. Needs PIL (python3-pil).
"""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageDraw

CELL = 96
SEED = 2027
# Where each galaxy goes (its cell's top-left corner) and the atlas kind it is.
HANDLE_Y, UPPER_Y, LOWER_Y = 150, 30, 270
PLACES = [
    ("elliptical", "E0", 20, HANDLE_Y), ("elliptical", "E3", 130, HANDLE_Y), ("elliptical", "E6", 240, HANDLE_Y),
    ("lenticular", "S0", 360, HANDLE_Y),
    ("Sa", "Sa", 480, UPPER_Y), ("Sb", "Sb", 600, UPPER_Y), ("Sc", "Sc", 720, UPPER_Y), ("Sd", "Sd", 840, UPPER_Y),
    ("SBa", "SBa", 480, LOWER_Y), ("SBb", "SBb", 600, LOWER_Y), ("SBc", "SBc", 720, LOWER_Y),
    ("SBd", "SBd", 840, LOWER_Y),
    ("irregular", "Irr", 960, HANDLE_Y),
]
WIDTH, HEIGHT = 1076, 396
COLUMNS = 32   # galaxies painted per kind, to find each elliptical class among


def paint(tool, style, directory):
    """A row of galaxies of one style, seen not far from face-on; its pixels and atlas."""
    subprocess.run([tool, "-o", str(directory), "Window=off", "Seed=%d" % SEED, "Styles=" + style, "Tilt=0-40", "Hues=200-250",
                    "Sheet Width=%d" % (CELL * COLUMNS), "Sheet Height=%d" % CELL, "Sprite Size=%d" % CELL,
                    "Atlas=json", "Output=" + style], check=True, stdout=subprocess.DEVNULL)
    sheet = Image.open(directory / (style + ".png")).convert("RGBA")
    atlas = json.loads((directory / (style + ".json")).read_text())
    return sheet, list(atlas["frames"].values())


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: hubble_fork.py GALAXY_SHEET OUTPUT.png")
    tool, output = sys.argv[1], sys.argv[2]
    picture = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 255))
    draw = ImageDraw.Draw(picture)
    # The fork, faintly, in the gaps between the galaxies.
    centre = CELL // 2
    def link(a, b, gap=40):
        (x0, y0), (x1, y1) = a, b
        length = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        draw.line([(x0 + ux * gap, y0 + uy * gap), (x1 - ux * gap, y1 - uy * gap)], fill=(56, 56, 66), width=2)
    places = {kind: (x + centre, y + centre) for _, kind, x, y in PLACES}
    for row in (["E0", "E3", "E6", "S0"], ["S0", "Sa", "Sb", "Sc", "Sd"], ["S0", "SBa", "SBb", "SBc", "SBd"]):
        for a, b in zip(row, row[1:]):
            link(places[a], places[b])
    with tempfile.TemporaryDirectory() as temp:
        sheets = {}
        for style, kind, x, y in PLACES:
            if style not in sheets:
                sheets[style] = paint(tool, style, Path(temp))
            sheet, frames = sheets[style]
            frame = next((f for f in frames if f.get("kind") == kind), None)
            if frame is None:
                sys.exit("no %s among the first %d galaxies of seed %d" % (kind, COLUMNS, SEED))
            box = frame["frame"]
            sprite = sheet.crop((box["x"], box["y"], box["x"] + box["w"], box["y"] + box["h"]))
            picture.alpha_composite(sprite, (x, y))
            label = kind
            width = draw.textlength(label)
            draw.text((x + centre - width / 2, y + CELL + 2), label, fill=(200, 200, 210))
    picture.convert("RGB").save(output, optimize=True)


if __name__ == "__main__":
    main()
