#!/usr/bin/env bash
# Builds galaxy-sheet and starts it. Safe to run again.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" --target galaxy-sheet -j "$JOBS"
exec "$ROOT/build/bin/galaxy-sheet" "$@"
