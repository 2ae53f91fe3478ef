#!/usr/bin/env python3
"""Compares the files two builds of galaxy-sheet wrote for the same settings.

    compare_outputs.py [--cell W[xH]] REFERENCE_DIR OTHER_DIR

The verdict is byte equality of every file, and the same set of files in both
folders. A PNG that differs is decoded too, so that the report says where: the
cells (column,row in cells of W x H pixels of that file) and how many pixels
differ in each. Exit code 0 when everything is identical, 1 otherwise.
"""

import argparse
import sys
from pathlib import Path

from PIL import Image

MAX_CELLS_LISTED = 12


def cell_size(text):
    w, _, h = text.lower().partition("x")
    size = (int(w), int(h or w))
    if min(size) <= 0:
        raise argparse.ArgumentTypeError(f"cell size must be positive: {text}")
    return size


def files_under(folder):
    return {p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file()}


def png_difference(a_path, b_path, cell):
    """Says where two PNG files' pixels differ, or that only their bytes do."""
    try:
        with Image.open(a_path) as a, Image.open(b_path) as b:
            if a.size != b.size:
                return f"sizes differ: {a.size[0]} x {a.size[1]} and {b.size[0]} x {b.size[1]}"
            width, height = a.size
            a_rows = a.convert("RGBA").tobytes()
            b_rows = b.convert("RGBA").tobytes()
    except (OSError, SyntaxError) as error:
        return f"cannot be decoded: {error}"
    stride = width * 4
    per_cell = {}
    for y in range(height):
        row_a = a_rows[y * stride:(y + 1) * stride]
        row_b = b_rows[y * stride:(y + 1) * stride]
        if row_a == row_b:
            continue
        for x in range(width):
            if row_a[x * 4:x * 4 + 4] != row_b[x * 4:x * 4 + 4]:
                key = (x // cell[0], y // cell[1])
                per_cell[key] = per_cell.get(key, 0) + 1
    if not per_cell:
        return "same pixels, different bytes (the PNG encoding differs)"
    cells = sorted(per_cell.items(), key=lambda item: (item[0][1], item[0][0]))
    listed = ", ".join(f"({c},{r}) {n}" for (c, r), n in cells[:MAX_CELLS_LISTED])
    if len(cells) > MAX_CELLS_LISTED:
        listed += f", and {len(cells) - MAX_CELLS_LISTED} cells more"
    total = sum(per_cell.values())
    return (f"{total} pixels differ in {len(cells)} cells of {cell[0]} x {cell[1]} pixels of the file "
            f"[(column,row) pixels]: {listed}")


def byte_difference(a_bytes, b_bytes):
    first = next((i for i, (x, y) in enumerate(zip(a_bytes, b_bytes)) if x != y),
                 min(len(a_bytes), len(b_bytes)))
    line = a_bytes[:first].count(b"\n") + 1
    return (f"bytes differ from offset {first} (line {line}); "
            f"sizes {len(a_bytes)} and {len(b_bytes)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cell", type=cell_size, default=(64, 64),
                        help="cell size to report pixel differences by, W or WxH (default 64)")
    parser.add_argument("reference", type=Path)
    parser.add_argument("other", type=Path)
    args = parser.parse_args()
    for folder in (args.reference, args.other):
        if not folder.is_dir():
            parser.error(f"not a folder: {folder}")

    ref_files, other_files = files_under(args.reference), files_under(args.other)
    problems = [f"{name}: only in {args.reference}" for name in sorted(ref_files - other_files)]
    problems += [f"{name}: only in {args.other}" for name in sorted(other_files - ref_files)]
    common = sorted(ref_files & other_files)
    for name in common:
        a_path, b_path = args.reference / name, args.other / name
        a_bytes, b_bytes = a_path.read_bytes(), b_path.read_bytes()
        if a_bytes == b_bytes:
            continue
        if name.lower().endswith(".png"):
            problems.append(f"{name}: {png_difference(a_path, b_path, args.cell)}")
        else:
            problems.append(f"{name}: {byte_difference(a_bytes, b_bytes)}")

    for line in problems:
        print(line)
    if not common and not problems:
        print(f"no files in {args.reference} or {args.other}")
        return 1
    if problems:
        print(f"{len(problems)} differences in {len(ref_files | other_files)} files")
        return 1
    print(f"{len(common)} files identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
