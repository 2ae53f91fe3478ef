#!/usr/bin/env bash
# Builds examples/c/galaxy_strip.c against an installed library, once with
# nothing but pkg-config's flags, once through the CMake package and once
# against the library's first header (kestrel_galaxy-0.1.h, as a program
# built then was), runs each over the cells of a sheet the tool paints, and
# fails unless every galaxy equals its cell byte for byte.
#
#   installed_example.sh PREFIX TOOL WORK_DIR
#
# PREFIX is an installed tree: `cmake --install build --prefix PREFIX`, or
# the library's Debian packages unpacked with dpkg-deb -x (then PREFIX/usr).
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 PREFIX TOOL WORK_DIR" >&2; exit 64; }
PREFIX="$(cd "$1" && pwd)"
TOOL="$2"
WORK="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
EXAMPLE="$HERE/../../examples/c"
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

rm -rf "$WORK"
mkdir -p "$WORK"
PC_DIR="$(dirname "$(find "$PREFIX" -name kestrel-galaxy.pc -print -quit)")"
[ -f "$PC_DIR/kestrel-galaxy.pc" ] || { echo "no kestrel-galaxy.pc under $PREFIX" >&2; exit 1; }
LIB_DIR="$(dirname "$(find "$PREFIX" -name 'libkestrel-galaxy.so.*' -print -quit)")"

echo "== pkg-config ($PC_DIR)"
FLAGS="$(PKG_CONFIG_PATH="$PC_DIR" pkg-config --cflags --libs kestrel-galaxy)"
echo "cc galaxy_strip.c $FLAGS"
# shellcheck disable=SC2086 # the flags are words
cc -std=c99 -Wall -Wextra -Werror "$EXAMPLE/galaxy_strip.c" $FLAGS -o "$WORK/strip-pkg-config"

echo "== the first header, with this library"
mkdir -p "$WORK/first-header"
cp "$HERE/kestrel_galaxy-0.1.h" "$WORK/first-header/kestrel_galaxy.h"
# shellcheck disable=SC2046 # the flags are words
cc -std=c99 -Wall -Wextra -Werror -I"$WORK/first-header" "$EXAMPLE/galaxy_strip.c" \
    $(PKG_CONFIG_PATH="$PC_DIR" pkg-config --libs kestrel-galaxy) -o "$WORK/strip-first-header"

echo "== CMake package"
cmake -S "$EXAMPLE" -B "$WORK/cmake" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_BUILD_TYPE=Release > "$WORK/cmake.log" ||
    { cat "$WORK/cmake.log"; exit 1; }
cmake --build "$WORK/cmake" > "$WORK/cmake-build.log" || { cat "$WORK/cmake-build.log"; exit 1; }

echo "== the tool's sheet"
: > "$WORK/empty.ini"
"$TOOL" -c "$WORK/empty.ini" -o "$WORK/sheet" Seed=7 Window=off Atlas=json

status=0
for strip in "$WORK/strip-pkg-config" "$WORK/cmake/galaxy_strip" "$WORK/strip-first-header"; do
    echo "== $strip"
    LD_LIBRARY_PATH="$LIB_DIR" "$PYTHON" "$HERE/compare_strip.py" "$WORK/sheet/Out.png" "$WORK/sheet/Out.json" -- \
        "$strip" || status=1
done
# A usage error is the example's, not a crash.
if LD_LIBRARY_PATH="$LIB_DIR" "$WORK/strip-pkg-config" 64 0 > /dev/null 2> "$WORK/bad.err"; then
    echo "FAIL: state 0 was taken"; status=1
fi
grep -q "is not a state" "$WORK/bad.err" || { echo "FAIL: state 0: $(cat "$WORK/bad.err")"; status=1; }
exit $status
