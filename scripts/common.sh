# Shared by scripts/run.sh and scripts/test.sh: package installation and configuration.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
                libegl-mesa0 libpng-dev zlib1g-dev nlohmann-json3-dev libcli11-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool pngcheck
               python3 python3-pil dpkg-dev)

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
