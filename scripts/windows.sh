#!/usr/bin/env bash
# The Windows build: galaxy-sheet.exe cross-compiled with Debian's mingw-w64
# compilers against SDL2 and libpng built from Debian's sources
# (scripts/windows-deps.sh, cached outside the clone), one static .exe that
# needs only the DLLs every Windows has, packed with its README and the
# libraries' licence notices into a zip. Then, under Wine (a prefix of its
# own in a temporary folder, its desktop on a private X server): the unit
# tests, the files it writes compared byte for byte with the native build's
# (build/bin/galaxy-sheet, built when missing or out of date), and the
# end-to-end tests that hold it against the native tool, in a window too.
# Safe to run again.
#
#   scripts/windows.sh [--build-only]
#
# The last line printed is the zip's path.
source "$(dirname "$0")/common.sh"

parse_build_only "$@"
step() { echo "== windows: $*"; }

# dpkg-dev unpacks the source packages.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev)
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
cd "$ROOT"

step "SDL2, libpng and GoogleTest"
DEPS="$(bash "$ROOT/scripts/windows-deps.sh" | tail -n 1)"

step "configure and build (build/windows)"
configure_with_path windows build/windows KGS_WINDOWS_DEPS "$DEPS"
cmake --build --preset windows -j "$JOBS"

step "the zip"
rm -f build/windows/galaxy-sheet-*.zip
(cd build/windows && cpack -G ZIP > /dev/null)
ZIP="$(ls "$ROOT"/build/windows/galaxy-sheet-*-windows-x86_64.zip)"
cmake -E tar tf "$ZIP"

if [ "$BUILD_ONLY" -eq 0 ]; then
    step "Wine, its desktop on a private X server"
    WINE_DIR="$(mktemp -d)"
    export WINEPREFIX="$WINE_DIR/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$WINE_DIR/display" 2> "$WINE_DIR/xvfb.log" &
    XVFB=$!
    # The server goes after Wine has let go of it, the prefix with both.
    trap 'wineserver -k 2> /dev/null || true; kill "$XVFB" 2> /dev/null || true; rm -rf "$WINE_DIR"' EXIT
    trap 'exit 130' INT TERM HUP
    for _ in $(seq 100); do
        [ -s "$WINE_DIR/display" ] && break
        sleep 0.1
    done
    [ -s "$WINE_DIR/display" ] || { echo "windows.sh: Xvfb did not start: $(cat "$WINE_DIR/xvfb.log")" >&2; exit 1; }
    export DISPLAY=":$(cat "$WINE_DIR/display")"
    # The server kept running between programs, so that each starts in a
    # fraction of a second; Wine's services start with the first program and
    # would keep its pipes open, so they are started here on their own.
    mkdir -p "$WINEPREFIX"
    wineserver -p < /dev/null > /dev/null 2>&1
    wine cmd /c exit < /dev/null > /dev/null 2>&1
    # No crash debugger: on a display Wine's would wait for a click on its
    # dialog, so a test that crashes would hang until ctest's timeout. Without
    # one the process ends at once with the fault's code.
    AEDEBUG='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    wine reg add "$AEDEBUG" /v Auto /t REG_SZ /d 1 /f < /dev/null > /dev/null 2>&1
    wine reg add "$AEDEBUG" /v Debugger /t REG_SZ /d "" /f < /dev/null > /dev/null 2>&1

    step "unit tests under Wine"
    ctest --preset windows -j "$JOBS"

    step "native reference build (build/bin)"
    [ -f build/CMakeCache.txt ] || configure release
    cmake --build --preset release --target galaxy-sheet startup_probe test_e2e -j "$JOBS" > /dev/null

    step "same files as the native build (tests/e2e/compare_cases.txt)"
    bash tests/e2e/compare_tools.sh "$ROOT/build/windows/compare" \
        "$ROOT/build/bin/galaxy-sheet" -- wine "$ROOT/build/windows/bin/galaxy-sheet.exe"

    step "the DLL's galaxies are the native tool's cells (examples/c/galaxy_strip.c)"
    sheet="$ROOT/build/windows/library-sheet"
    "$ROOT/build/bin/galaxy-sheet" -c /dev/null -o "$sheet" Seed=7 Window=off Atlas=json
    /usr/bin/python3 tests/library/compare_strip.py "$sheet/Out.png" "$sheet/Out.json" -- \
        wine "$ROOT/build/windows/bin/galaxy_strip.exe"

    step "end to end against the native tool, in a window too"
    ctest --preset windows-e2e

    step "the zip's tool alone in an empty folder"
    mkdir "$WINE_DIR/unpacked"
    (cd "$WINE_DIR/unpacked" && cmake -E tar xf "$ZIP")
    UNPACKED="$(ls -d "$WINE_DIR"/unpacked/galaxy-sheet-*)"
    wine "$UNPACKED/galaxy-sheet.exe" Window=off Seed=7 < /dev/null
    cmp "$UNPACKED/Out.png" build/windows/compare/default-7/reference/Out.png
fi

echo "$ZIP"
