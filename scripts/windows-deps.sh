#!/usr/bin/env bash
# Makes, or finds already made, the libraries that the windows preset links,
# and prints their prefix as the last line.
#
# SDL2 and libpng are cross-built with mingw-w64 from Debian's source
# packages of the versions the native build links, as static libraries, so
# that the tool is one .exe needing only the DLLs every Windows has; zlib is
# Debian's own build for mingw-w64 (libz-mingw-w64-dev). GoogleTest is built
# from Debian's sources in /usr/src/googletest for the unit tests, which run
# under Wine. The header-only libraries are copied from Debian's packages.
# apt runs with a private configuration, state and cache: the host's sources
# are only read. One prefix is kept per set of versions, outside the clone,
# and a new one appears under its name only once complete.
source "$(dirname "$0")/common.sh"

say() { echo "windows-deps: $*" >&2; }
# Raised when what is built here, or how, changes.
RECIPE=1
TOOLCHAIN="$ROOT/cmake/toolchains/mingw-w64.cmake"

KEY="$(printf '%s\n' "recipe $RECIPE" "$(sha256sum < "$TOOLCHAIN")" \
           "g++-mingw-w64-x86-64-posix $(installed_version g++-mingw-w64-x86-64-posix)" \
           "mingw-w64-x86-64-dev $(installed_version mingw-w64-x86-64-dev)" \
           "libz-mingw-w64-dev $(installed_version libz-mingw-w64-dev)" \
           "libsdl2-dev $(installed_version libsdl2-dev)" "libpng-dev $(installed_version libpng-dev)" \
           "googletest $(installed_version googletest)" \
           "nlohmann-json3-dev $(installed_version nlohmann-json3-dev)" \
           "libcli11-dev $(installed_version libcli11-dev)" | sha256sum | cut -c1-16)"
start_cached_prefix windows "$KEY"

SDL_VERSION="$(fetch_source "$WORK" libsdl2 libsdl2-dev)"
PNG_VERSION="$(fetch_source "$WORK" libpng1.6 libpng-dev)"

# As for the tool: no contraction of a multiply and an add, in any library.
export CFLAGS="-O2 -ffp-contract=off" CXXFLAGS="-O2 -ffp-contract=off"

# cross_build NAME SOURCE_DIR CMAKE_ARGUMENTS...: configures with the
# project's own toolchain file, builds and installs into the prefix.
cross_build() {
    local name="$1" source="$2"
    shift 2
    say "building $name"
    cmake -S "$source" -B "$WORK/build-$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DKGS_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@" >&2
    cmake --build "$WORK/build-$name" -j "$JOBS" >&2
    cmake --install "$WORK/build-$name" >&2
}

# Only what the tool asks of SDL: video, events and message boxes. Its audio,
# game controllers and sensors would only lengthen the build; its offscreen
# driver has no OpenGL here (no EGL), and without it the tool says so.
cross_build sdl2 "$WORK/src/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_OFFSCREEN=OFF
cross_build libpng "$WORK/src/libpng1.6" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF
cross_build googletest /usr/src/googletest -DBUILD_GMOCK=ON

stage_header_only_libraries "$PREFIX"
# Licence notices that go into the tool's zip with it; SDL2 installs its own
# (share/licenses/SDL2/LICENSE.txt).
mkdir -p "$PREFIX/share/licenses/libpng" "$PREFIX/share/licenses/zlib"
cp "$WORK/src/libpng1.6/LICENSE" "$PREFIX/share/licenses/libpng/LICENSE.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$PREFIX/share/licenses/zlib/LICENSE.txt"

finish_cached_prefix "SDL2 $SDL_VERSION" "libpng1.6 $PNG_VERSION" "zlib $(installed_version libz-mingw-w64-dev)"
