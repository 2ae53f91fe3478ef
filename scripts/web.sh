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

BUILD_ONLY=0
for arg in "$@"; do
    case "$arg" in
        --build-only) BUILD_ONLY=1 ;;
        -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "web.sh: unknown argument: $arg (try --help)" >&2; exit 64 ;;
    esac
done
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
# Paths found in an older prefix must not outlive it in the cache.
fresh=()
if [ -f build/web/CMakeCache.txt ] &&
   ! grep -qxF "KGS_WEB_DEPS:PATH=$DEPS" build/web/CMakeCache.txt; then
    fresh=(--fresh)
fi
configure web "${fresh[@]}" -DKGS_WEB_DEPS="$DEPS"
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
