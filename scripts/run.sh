#!/usr/bin/env bash
# Builds galaxy-sheet and starts it. Safe to run again.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
configure release
(cd "$ROOT" && cmake --build --preset release --target galaxy-sheet -j "$JOBS")
exec "$ROOT/build/bin/galaxy-sheet" "$@"
