# Shared by the scripts: package installation, configuration, and the cached builds of other targets' libraries.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"
# Dependencies built for other targets, kept outside the clone for as long as the machine.
CACHE="${KGS_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-galaxy-sheets}"

BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
                libegl-mesa0 libpng-dev zlib1g-dev nlohmann-json3-dev libcli11-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool pngcheck
               python3 python3-pil python3-numpy dpkg-dev lintian unzip)

# Installs the Debian packages that are missing, as root or through sudo.
ensure_packages() {
    local missing=()
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure <preset of CMakePresets.json> [more cmake arguments]
configure() {
    (cd "$ROOT" && cmake --preset "$@" >/dev/null)
}

# configure_with_path <preset> <its build folder> <cache variable> <path>:
# configures the preset with that path (a sysroot, a prefix of built
# libraries), from scratch when the build was configured with another one:
# what CMake found under the old path must not outlive it in the cache.
configure_with_path() {
    local preset="$1" cache="$ROOT/$2/CMakeCache.txt" variable="$3" path="$4" fresh=()
    if [ -f "$cache" ] && ! grep -qxF "$variable:PATH=$path" "$cache"; then
        fresh=(--fresh)
    fi
    configure "$preset" "${fresh[@]}" "-D$variable=$path"
}

# parse_build_only "$@": sets BUILD_ONLY from the stage script's arguments;
# --help prints the script's opening comment.
parse_build_only() {
    BUILD_ONLY=0
    local arg name
    name="$(basename "$0")"
    for arg in "$@"; do
        case "$arg" in
            --build-only) BUILD_ONLY=1 ;;
            -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
            *) echo "$name: unknown argument: $arg (try --help)" >&2; exit 64 ;;
        esac
    done
}

installed_version() { dpkg-query -W -f='${Version}' "$1"; }

# use_source_archives NAME: points SOURCE_APT_OPTIONS at a private apt
# configuration, state and cache in $CACHE/NAME-apt whose sources are the
# host's own as source archives (copied afresh, so that the sources come from
# the same archive and keys as the host's packages), and updates its lists.
# The host's apt configuration is only read.
use_source_archives() {
    local apt_dir="$CACHE/$1-apt" f
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    rm -f "$apt_dir"/sources.list.d/*
    shopt -s nullglob
    for f in /etc/apt/sources.list.d/*.sources; do
        sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt_dir/sources.list.d/$(basename "$f" .list)-src.list"
    done
    shopt -u nullglob
    if [ -z "$(ls -A "$apt_dir/sources.list.d")" ]; then
        echo "$(basename "$0"): no apt sources under /etc/apt to copy" >&2
        return 1
    fi
    SOURCE_APT_OPTIONS=(-o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" -o Dir::Etc::SourceList=/dev/null
                        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                        -o APT::Sandbox::User=root -o Debug::NoLocking=1)
    [ "$(id -u)" -ne 0 ] && SOURCE_APT_OPTIONS+=(-o APT::Sandbox::User="$(id -un)")
    echo "$(basename "$0"): updating the source package lists" >&2
    apt-get "${SOURCE_APT_OPTIONS[@]}" -qq update >&2
}

# fetch_source WORK SOURCE BINARY: downloads and unpacks into WORK/src/SOURCE
# the source of the installed binary package, through the configuration of
# use_source_archives, and prints its version. When the archive no longer
# serves that version, the newest Debian revision of the same upstream
# version that it does serve, with a warning: a revision's fixes could touch
# the encoder, which the comparison with the native tool would show.
fetch_source() {
    local work="$1" source="$2" binary="$3" installed candidates v
    installed="$(installed_version "$binary")"
    candidates="$(apt-cache "${SOURCE_APT_OPTIONS[@]}" showsrc --only-source "$source" | sed -n 's/^Version: //p' |
                  while IFS= read -r v; do [ "${v%-*}" = "${installed%-*}" ] && echo "$v"; done |
                  sort -u | sort -r -V)"
    for v in "$installed" $(grep -vxF "$installed" <<< "$candidates"); do
        grep -qxF "$v" <<< "$candidates" || continue
        rm -rf "$work/dl" && mkdir "$work/dl"
        if (cd "$work/dl" && apt-get "${SOURCE_APT_OPTIONS[@]}" -qq source --download-only "$source=$v" >&2); then
            dpkg-source -x --no-check "$work"/dl/*.dsc "$work/src/$source" >&2
            [ "$v" = "$installed" ] ||
                echo "$(basename "$0"): WARNING: the archive serves no source of $source $installed (of the installed $binary); built $v" >&2
            echo "$v"
            return 0
        fi
    done
    echo "$(basename "$0"): the archive serves no source of $source ${installed%-*}, of which $binary $installed is built" >&2
    return 1
}

# stage_header_only_libraries PREFIX: the header-only libraries and their
# CMake files, which find their headers beside themselves, copied into a
# cross build's prefix: the host's /usr/include must not reach its compiler.
stage_header_only_libraries() {
    mkdir -p "$1/include" "$1/share/cmake"
    cp -a /usr/include/nlohmann /usr/include/CLI "$1/include/"
    cp -a /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$1/share/cmake/"
}

# move_into_place FROM TO: the rename that commits a cached build; another
# run that got there first wins.
move_into_place() {
    if ! mv -T "$1" "$2" 2>/dev/null; then
        [ -d "$2" ] || { echo "$(basename "$0"): cannot move $1 to $2" >&2; exit 1; }
    fi
}

# start_cached_prefix NAME KEY: the prefix of built libraries NAME-deps-KEY
# in the cache. When it is there, prints its path and ends the script. Else
# readies the source archives (use_source_archives NAME) and WORK, removed on
# exit (Ctrl+C or a CI time-out included), with WORK/src and PREFIX to build
# into; finish_cached_prefix then puts PREFIX in place as DEPS.
start_cached_prefix() {
    DEPS="$CACHE/$1-deps-$2"
    if [ -d "$DEPS" ]; then
        echo "$(basename "$0" .sh): reusing $DEPS ($(paste -sd, "$DEPS/.versions"))" >&2
        echo "$DEPS"
        exit 0
    fi
    use_source_archives "$1"
    echo "$(basename "$0" .sh): making $DEPS" >&2
    WORK="$(mktemp -d "$CACHE/.$1-deps-$2.XXXXXX")"
    trap 'rm -rf "$WORK"' EXIT
    trap 'exit 130' INT TERM HUP
    PREFIX="$WORK/prefix"
    mkdir -p "$WORK/src" "$PREFIX"
}

# finish_cached_prefix VERSION...: records what was built ("zlib 1.2.13...")
# and commits the prefix; prints its path.
finish_cached_prefix() {
    printf '%s\n' "$@" > "$PREFIX/.versions"
    move_into_place "$PREFIX" "$DEPS"
    echo "$(basename "$0" .sh): made $DEPS" >&2
    echo "$DEPS"
}
