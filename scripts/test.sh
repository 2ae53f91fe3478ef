#!/usr/bin/env bash
# Builds everything and runs every test: once in the release build, once more
# (all but the end-to-end tests) under AddressSanitizer and UndefinedBehaviorSanitizer.
# Safe to run again.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# The presets of CMakePresets.json, which an IDE uses too. Mesa leaves a few
# kilobytes of its loaded modules behind at exit; the asan test preset excuses
# only those (tests/lsan.supp).
cd "$ROOT"
for preset in release asan; do
    configure "$preset"
    cmake --build --preset "$preset" -j "$JOBS"
    ctest --preset "$preset" -j "$JOBS"
done
