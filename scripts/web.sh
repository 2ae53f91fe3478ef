#!/usr/bin/env bash
# The web build: the tool compiled to WebAssembly with Debian's emscripten,
# against zlib and libpng built from Debian's sources of the native upstream versions
# (scripts/web-deps.sh, cached outside the clone), run under node without a
# window, and the files it writes compared byte for byte with the native
# build's (build/bin/galaxy-sheet, built when missing or out of date). Safe
# to run again.
#
#   scripts/web.sh [--build-only]
#
# The last line printed is the web build's folder.
source "$(dirname "$0")/common.sh"

parse_build_only "$@"
step() { echo "== web: $*"; }

# dpkg-dev unpacks the source packages; node is whatever "node" is on PATH,
# Debian's nodejs where there is none.
WEB_PACKAGES=(emscripten dpkg-dev)
command -v node > /dev/null || WEB_PACKAGES+=(nodejs)
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
cd "$ROOT"

step "zlib and libpng"
DEPS="$(bash "$ROOT/scripts/web-deps.sh" | tail -n 1)"
BUILD="$ROOT/build/web"

step "configure and build (build/web)"
configure_with_path web build/web KGS_WEB_DEPS "$DEPS"
cmake --build --preset web -j "$JOBS"

if [ "$BUILD_ONLY" -eq 0 ]; then
    step "native reference build (build/bin/galaxy-sheet)"
    [ -f build/CMakeCache.txt ] || configure release
    cmake --build --preset release --target galaxy-sheet -j "$JOBS" >/dev/null

    step "same files as the native build (tests/e2e/compare_cases.txt)"
    bash tests/e2e/compare_tools.sh "$BUILD/compare" \
        "$ROOT/build/bin/galaxy-sheet" -- node "$BUILD/bin/galaxy-sheet.js"
fi

echo "$BUILD"
