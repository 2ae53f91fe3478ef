#!/usr/bin/env bash
# The web build: the tool compiled to WebAssembly with Debian's emscripten,
# against zlib and libpng built from Debian's sources of the native upstream
# versions (scripts/web-deps.sh, cached outside the clone). It makes the page
# (build/web/page/: index.html with galaxy-sheet.js and .wasm, for any static
# host), the same page as one file that also works opened from disk
# (build/web/page-single/galaxy-sheet.html), the windowless tool run by
# node (build/web/bin/galaxy-sheet.js), and the library's npm package
# (build/web/npm/kestrel-galaxy-<version>.tgz). Safe to run again.
#
#   scripts/web.sh               build, then serve the page on 127.0.0.1 (Ctrl+C stops)
#   scripts/web.sh --test        build, then run the web tests (tests/web/run_tests.sh)
#   scripts/web.sh --bench       build, then measure the page (bench/web_page_bench.mjs)
#   scripts/web.sh --build-only  build; the last line printed is the page's folder
#
# KGS_WEB_PORT chooses the port (default 8080).
source "$(dirname "$0")/common.sh"

MODE=serve
case "${1:-}" in
    "") ;;
    --test) MODE=test ;;
    --bench) MODE=bench ;;
    *) parse_build_only "$@"; [ "$BUILD_ONLY" -eq 1 ] && MODE=build ;;
esac
step() { echo "== web: $*"; }

# dpkg-dev unpacks the source packages; node and npm (which packs the npm
# package) are whatever is on PATH, Debian's where there are none; the tests
# drive Debian's Chromium and Firefox ESR.
WEB_PACKAGES=(emscripten dpkg-dev)
command -v node > /dev/null || WEB_PACKAGES+=(nodejs)
command -v npm > /dev/null || WEB_PACKAGES+=(npm)
if [ "$MODE" = test ] || [ "$MODE" = bench ]; then
    WEB_PACKAGES+=(chromium firefox-esr)
fi
[ "$MODE" = serve ] && WEB_PACKAGES+=(python3)
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
cd "$ROOT"

step "zlib and libpng"
DEPS="$(bash "$ROOT/scripts/web-deps.sh" | tail -n 1)"
BUILD="$ROOT/build/web"

step "configure and build (build/web)"
configure_with_path web build/web KGS_WEB_DEPS "$DEPS"
cmake --build --preset web -j "$JOBS"
cmake --build --preset web --target kestrel-galaxy-npm -j "$JOBS"

case "$MODE" in
    build) echo "$BUILD/page" ;;
    test|bench)
        step "native reference build (build/bin/galaxy-sheet)"
        [ -f build/CMakeCache.txt ] || configure release
        cmake --build --preset release --target galaxy-sheet -j "$JOBS" >/dev/null
        flags=()
        [ "$MODE" = bench ] && flags=(--bench)
        bash tests/web/run_tests.sh "${flags[@]}" "$BUILD" "$ROOT/build/bin/galaxy-sheet"
        ;;
    serve)
        PORT="${KGS_WEB_PORT:-8080}"
        step "serving build/web/page; open http://127.0.0.1:$PORT/ (Ctrl+C stops)"
        # Debian's interpreter: its table of types has application/wasm, which
        # browsers want before compiling a .wasm as it streams in.
        exec /usr/bin/python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$BUILD/page"
        ;;
esac
