#!/usr/bin/env bash
# Makes, or finds already made, the libraries that the web preset links, and
# prints their prefix as the last line.
#
# emscripten's own ports of zlib and libpng download from the internet; these
# are built instead from Debian's source packages of the upstream versions the
# native build links, so that both encode a PNG with the same code and write
# the same bytes. The header-only libraries are copied from Debian's packages.
# apt runs with a private configuration, state and cache: the host's sources
# are only read. One prefix is kept per set of versions, outside the clone,
# and a new one appears under its name only once complete.
source "$(dirname "$0")/common.sh"

say() { echo "web-deps: $*" >&2; }
# Raised when what is built here, or how, changes.
RECIPE=1

# Keyed by the native packages that the web build must match.
KEY="$(printf '%s\n' "recipe $RECIPE" "emscripten $(installed_version emscripten)" \
           "zlib1g-dev $(installed_version zlib1g-dev)" "libpng-dev $(installed_version libpng-dev)" \
           "nlohmann-json3-dev $(installed_version nlohmann-json3-dev)" \
           "libcli11-dev $(installed_version libcli11-dev)" | sha256sum | cut -c1-16)"
start_cached_prefix web "$KEY"

ZLIB_VERSION="$(fetch_source "$WORK" zlib zlib1g-dev)"
PNG_VERSION="$(fetch_source "$WORK" libpng1.6 libpng-dev)"

# As for the tool: no contraction of a multiply and an add, in any library.
export CFLAGS="-O2 -ffp-contract=off"

say "building zlib"
# zlib's CMake files are not in Debian's trimmed tarball; its own configure is.
(cd "$WORK/src/zlib" &&
 emconfigure ./configure --static --prefix="$PREFIX" >&2 &&
 emmake make -j "$JOBS" libz.a >&2 &&
 emmake make install >&2)

say "building libpng"
emcmake cmake -S "$WORK/src/libpng1.6" -B "$WORK/build-libpng" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_INCLUDE_DIR="$PREFIX/include" \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" >&2
cmake --build "$WORK/build-libpng" -j "$JOBS" >&2
cmake --install "$WORK/build-libpng" >&2

stage_header_only_libraries "$PREFIX"

finish_cached_prefix "zlib $ZLIB_VERSION" "libpng1.6 $PNG_VERSION"
