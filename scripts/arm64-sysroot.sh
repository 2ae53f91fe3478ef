#!/usr/bin/env bash
# Makes, or finds already made, the arm64 sysroot that the arm64 preset builds
# against, and prints its path as the last line.
#
# The sysroot is Debian's arm64 packages of the libraries the tool and its
# tests link, unpacked rather than installed: installing them through multiarch
# would upgrade host packages, libc6 among them, to match. apt runs with a
# private configuration, state and cache, so the host's sources and package
# database are only read. One sysroot is kept per set of package versions,
# outside the clone, and a new one appears under its name only once complete.
source "$(dirname "$0")/common.sh"

# What the build finds with find_package, with their dependencies; the C++
# runtime too, for qemu to load with the test programs.
ARM64_SYSROOT_PACKAGES=(libsdl2-dev libgl-dev libegl-dev libglvnd-dev libx11-dev libpng-dev zlib1g-dev
                        libgtest-dev libgmock-dev x11proto-dev xtrans-dev nlohmann-json3-dev
                        libcli11-dev libstdc++6 libgcc-s1)
# Left out so that the cross compiler's own C library and kernel headers
# (/usr/aarch64-linux-gnu) are the only ones the build sees.
ARM64_SYSROOT_LEFT_OUT=(libc6-dev linux-libc-dev libcrypt-dev libnsl-dev libtirpc-dev)

APT_DIR="$CACHE/arm64-apt"
say() { echo "arm64-sysroot: $*" >&2; }

mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/preferences.d" "$APT_DIR/lists/partial" \
         "$APT_DIR/cache/archives/partial"
# The host's own sources, copied afresh each run, so the sysroot comes from
# the same archive (and keys) as the host's packages.
rm -f "$APT_DIR"/sources.list.d/*
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
    cp "$f" "$APT_DIR/sources.list.d/"
done
shopt -u nullglob
if [ -f /etc/apt/sources.list ] && grep -q '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    cp /etc/apt/sources.list "$APT_DIR/sources.list.d/host.list"
fi
if [ -z "$(ls -A "$APT_DIR/sources.list.d")" ]; then
    echo "arm64-sysroot: no apt sources under /etc/apt to copy" >&2
    exit 1
fi
# An empty package database: the whole dependency closure is resolved, as for
# a machine with nothing installed, and arm64 is the only architecture.
: > "$APT_DIR/status"
APT_OPTIONS=(-o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d" -o Dir::Etc::SourceList=/dev/null
             -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$APT_DIR/preferences.d"
             -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::State::status=$APT_DIR/status"
             -o "Dir::State::extended_states=$APT_DIR/extended_states"
             -o "Dir::Cache=$APT_DIR/cache" -o APT::Architecture=arm64 -o APT::Architectures::=arm64
             -o APT::Sandbox::User=root -o Debug::NoLocking=1 -o APT::Install-Recommends=false)
[ "$(id -u)" -ne 0 ] && APT_OPTIONS+=(-o APT::Sandbox::User="$(id -un)")

say "updating the arm64 package lists"
apt-get "${APT_OPTIONS[@]}" -qq update >&2
# "Inst libc6 (2.36-9 Debian:12.11/stable [arm64])" -> "libc6=2.36-9"
mapfile -t PACKAGES < <(apt-get "${APT_OPTIONS[@]}" -qq install -s "${ARM64_SYSROOT_PACKAGES[@]}" |
                        sed -nE 's/^Inst ([^ ]+) \(([^ ]+) .*/\1=\2/p' | LC_ALL=C sort)
if [ ${#PACKAGES[@]} -eq 0 ]; then
    echo "arm64-sysroot: apt resolved no packages for ${ARM64_SYSROOT_PACKAGES[*]}" >&2
    exit 1
fi
KEY="$(printf '%s\n' "${PACKAGES[@]}" "left out: ${ARM64_SYSROOT_LEFT_OUT[*]}" | sha256sum | cut -c1-16)"
SYSROOT="$CACHE/arm64-sysroot-$KEY"
if [ -d "$SYSROOT" ]; then
    say "reusing $SYSROOT (${#PACKAGES[@]} packages)"
    echo "$SYSROOT"
    exit 0
fi

say "making $SYSROOT from ${#PACKAGES[@]} packages"
WORK="$(mktemp -d "$CACHE/.arm64-sysroot-$KEY.XXXXXX")"
# A half-made sysroot never stays, Ctrl+C or a CI time-out included.
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM HUP
mkdir "$WORK/debs" "$WORK/root"
(cd "$WORK/debs" && apt-get "${APT_OPTIONS[@]}" -qq download "${PACKAGES[@]}" >&2)
for deb in "$WORK"/debs/*.deb; do
    name="$(dpkg-deb -f "$deb" Package)"
    for skip in "${ARM64_SYSROOT_LEFT_OUT[@]}"; do
        [ "$name" = "$skip" ] && continue 2
    done
    dpkg-deb -x "$deb" "$WORK/root"
done
# Absolute links (libz.so -> /lib/aarch64-linux-gnu/...) would point into the
# host; made relative, they stay inside the sysroot wherever it lies.
while IFS= read -r -d '' link; do
    target="$(readlink "$link")"
    ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$WORK/root$target")" "$link"
done < <(find "$WORK/root" -type l -lname '/*' -print0)
printf '%s\n' "${PACKAGES[@]}" > "$WORK/root/.packages"
move_into_place "$WORK/root" "$SYSROOT"
say "made $SYSROOT"
echo "$SYSROOT"
