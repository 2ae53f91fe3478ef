#!/usr/bin/env python3
"""Holds a galaxy strip program's picture against the cells of a sheet the tool wrote.

    compare_strip.py SHEET_PNG ATLAS_JSON -- COMMAND...

The atlas (Atlas = json) names each cell's place and generator state. The
command is run as COMMAND SIZE STATE..., SIZE the cells' width (they must be
square) and the states those of every cell in the atlas's order, and must
write to standard output a PAM image (P7, TUPLTYPE RGB_ALPHA, MAXVAL 255) of
those galaxies side by side, left to right: the examples galaxy-strip (C and
Node) do. Each galaxy must equal its cell byte for byte; the report names the
cells that do not, with how many pixels differ and the first of them. Exit
code 0 when every cell is equal, 1 otherwise, 64 on a usage error.
"""

import json
import subprocess
import sys

from PIL import Image

MAX_CELLS_LISTED = 12


def usage(message):
    print(f"compare_strip.py: {message}\n"
          "usage: compare_strip.py SHEET_PNG ATLAS_JSON -- COMMAND...", file=sys.stderr)
    sys.exit(64)


def atlas_cells(path):
    """The atlas's frames as (x, y, size, state), in the atlas's order."""
    with open(path, encoding="utf-8") as f:
        frames = json.load(f)["frames"]
    if isinstance(frames, dict):
        frames = list(frames.values())
    cells = [(f["frame"]["x"], f["frame"]["y"], f["frame"]["w"], f["frame"]["h"], f["state"]) for f in frames]
    sizes = {(w, h) for _, _, w, h, _ in cells}
    if len(sizes) != 1 or len(set(*sizes)) != 1:
        usage(f"the atlas's cells must be square and all of one size, not {sorted(sizes)}")
    return [(x, y, w, state) for x, y, w, _, state in cells]


def read_pam(data):
    """(width, height, RGBA bytes) of a P7 RGB_ALPHA image, or raises ValueError."""
    header = {}
    at = 0
    lines = []
    while True:
        end = data.find(b"\n", at)
        if end < 0:
            raise ValueError("no ENDHDR line")
        line = data[at:end].decode("ascii", "replace")
        at = end + 1
        lines.append(line)
        if line == "ENDHDR":
            break
    if lines[0] != "P7":
        raise ValueError(f"it starts with {lines[0]!r}, not P7")
    for line in lines[1:-1]:
        key, _, value = line.partition(" ")
        header[key] = value
    wanted = {"DEPTH": "4", "MAXVAL": "255", "TUPLTYPE": "RGB_ALPHA"}
    for key, value in wanted.items():
        if header.get(key) != value:
            raise ValueError(f"{key} is {header.get(key)!r}, not {value}")
    width, height = int(header.get("WIDTH", "0")), int(header.get("HEIGHT", "0"))
    pixels = data[at:]
    if len(pixels) != width * height * 4:
        raise ValueError(f"{len(pixels)} bytes of pixels after the header; {width} x {height} takes {width * height * 4}")
    return width, height, pixels


def main():
    args = sys.argv[1:]
    if len(args) < 4 or args[2] != "--":
        usage("SHEET_PNG, ATLAS_JSON, -- and a command are needed")
    sheet_path, atlas_path, command = args[0], args[1], args[3:]
    cells = atlas_cells(atlas_path)
    size = cells[0][2]
    with Image.open(sheet_path) as image:
        sheet_width = image.size[0]
        sheet = image.convert("RGBA").tobytes()

    run = subprocess.run(command + [str(size)] + [str(state) for *_, state in cells], stdout=subprocess.PIPE)
    if run.returncode != 0:
        print(f"FAIL: {' '.join(command)} ended with exit code {run.returncode}")
        return 1
    try:
        width, height, strip = read_pam(run.stdout)
    except ValueError as error:
        print(f"FAIL: the command's output is not the PAM image wanted: {error}")
        return 1
    if (width, height) != (size * len(cells), size):
        print(f"FAIL: the strip is {width} x {height}; {len(cells)} galaxies of {size} x {size} take "
              f"{size * len(cells)} x {size}")
        return 1

    different = []
    for k, (x, y, _, state) in enumerate(cells):
        count, first = 0, None
        for row in range(size):
            at_sheet = ((y + row) * sheet_width + x) * 4
            at_strip = (row * width + k * size) * 4
            a, b = sheet[at_sheet:at_sheet + size * 4], strip[at_strip:at_strip + size * 4]
            if a == b:
                continue
            for column in range(size):
                if a[column * 4:column * 4 + 4] != b[column * 4:column * 4 + 4]:
                    count += 1
                    if first is None:
                        first = (column, row, tuple(a[column * 4:column * 4 + 4]), tuple(b[column * 4:column * 4 + 4]))
        if count:
            different.append((k, state, count, first))
    if not different:
        print(f"ok: all {len(cells)} galaxies of {size} x {size} equal the sheet's cells")
        return 0
    print(f"FAIL: {len(different)} of {len(cells)} galaxies differ from the sheet's cells")
    for k, state, count, (column, row, a, b) in different[:MAX_CELLS_LISTED]:
        print(f"  cell {k} (state {state}): {count} pixels, the first at ({column}, {row}): "
              f"sheet RGBA {a}, strip {b}")
    if len(different) > MAX_CELLS_LISTED:
        print(f"  and {len(different) - MAX_CELLS_LISTED} more cells")
    return 1


if __name__ == "__main__":
    sys.exit(main())
