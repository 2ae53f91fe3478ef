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

CACHE="${KGS_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-galaxy-sheets}"
APT_DIR="$CACHE/web-apt"
say() { echo "web-deps: $*" >&2; }
# Raised when what is built here, or how, changes.
RECIPE=1

installed_version() { dpkg-query -W -f='${Version}' "$1"; }
# Keyed by the native packages that the web build must match.
KEY="$(printf '%s\n' "recipe $RECIPE" "emscripten $(installed_version emscripten)" \
           "zlib1g-dev $(installed_version zlib1g-dev)" "libpng-dev $(installed_version libpng-dev)" \
           "nlohmann-json3-dev $(installed_version nlohmann-json3-dev)" \
           "libcli11-dev $(installed_version libcli11-dev)" | sha256sum | cut -c1-16)"
DEPS="$CACHE/web-deps-$KEY"
if [ -d "$DEPS" ]; then
    say "reusing $DEPS ($(paste -sd, "$DEPS/.versions"))"
    echo "$DEPS"
    exit 0
fi

mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
# The host's own sources as source archives, copied afresh each run, so the
# sources come from the same archive (and keys) as the host's packages.
rm -f "$APT_DIR"/sources.list.d/*
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
    sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$APT_DIR/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$APT_DIR/sources.list.d/$(basename "$f" .list)-src.list"
done
shopt -u nullglob
if [ -z "$(ls -A "$APT_DIR/sources.list.d")" ]; then
    echo "web-deps: no apt sources under /etc/apt to copy" >&2
    exit 1
fi
APT_OPTIONS=(-o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d" -o Dir::Etc::SourceList=/dev/null
             -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
             -o APT::Sandbox::User=root -o Debug::NoLocking=1)
[ "$(id -u)" -ne 0 ] && APT_OPTIONS+=(-o APT::Sandbox::User="$(id -un)")

say "making $DEPS"
WORK="$(mktemp -d "$CACHE/.web-deps-$KEY.XXXXXX")"
# A half-made prefix never stays, Ctrl+C or a CI time-out included.
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM HUP
PREFIX="$WORK/prefix"
mkdir -p "$WORK/src" "$PREFIX/include" "$PREFIX/share/cmake"

say "updating the source package lists"
apt-get "${APT_OPTIONS[@]}" -qq update >&2

# fetch_source SOURCE BINARY: downloads and unpacks into $WORK/src/SOURCE the
# source of the installed binary package, and prints its version. When the
# archive no longer serves that version, the newest Debian revision of the
# same upstream version that it does serve, with a warning: a revision's
# fixes could touch the encoder, which the comparison with the native tool
# would show.
fetch_source() {
    local installed candidates v
    installed="$(installed_version "$2")"
    candidates="$(apt-cache "${APT_OPTIONS[@]}" showsrc --only-source "$1" | sed -n 's/^Version: //p' |
                  while IFS= read -r v; do [ "${v%-*}" = "${installed%-*}" ] && echo "$v"; done |
                  sort -u | sort -r -V)"
    for v in "$installed" $(grep -vxF "$installed" <<< "$candidates"); do
        grep -qxF "$v" <<< "$candidates" || continue
        rm -rf "$WORK/dl" && mkdir "$WORK/dl"
        if (cd "$WORK/dl" && apt-get "${APT_OPTIONS[@]}" -qq source --download-only "$1=$v" >&2); then
            dpkg-source -x --no-check "$WORK"/dl/*.dsc "$WORK/src/$1" >&2
            [ "$v" = "$installed" ] ||
                say "WARNING: the archive serves no source of $1 $installed (of the installed $2); built $v"
            echo "$v"
            return 0
        fi
    done
    echo "web-deps: the archive serves no source of $1 ${installed%-*}, of which $2 $installed is built" >&2
    return 1
}
ZLIB_VERSION="$(fetch_source zlib zlib1g-dev)"
PNG_VERSION="$(fetch_source libpng1.6 libpng-dev)"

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

# The header-only libraries and their CMake files, which find their headers
# beside themselves: the host's /usr/include must not reach the web compiler.
cp -a /usr/include/nlohmann /usr/include/CLI "$PREFIX/include/"
cp -a /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$PREFIX/share/cmake/"

printf "%s\n" "zlib $ZLIB_VERSION" "libpng1.6 $PNG_VERSION" > "$PREFIX/.versions"
# The rename is the commit point; another run that got there first wins.
if ! mv -T "$PREFIX" "$DEPS" 2>/dev/null; then
    [ -d "$DEPS" ] || { echo "web-deps: cannot move the libraries to $DEPS" >&2; exit 1; }
fi
say "made $DEPS"
echo "$DEPS"
