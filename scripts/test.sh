#!/usr/bin/env bash
# Builds everything and runs every test: once in the release build, then builds
# the Debian package and lists it, then the tests once more (all but the
# end-to-end tests) under AddressSanitizer and UndefinedBehaviorSanitizer.
# Safe to run again.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

configure "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DKGS_WARNINGS_AS_ERRORS=ON
cmake --build "$ROOT/build" -j "$JOBS"
ctest --test-dir "$ROOT/build" --output-on-failure --no-tests=error -j "$JOBS"
# The Debian package from the same install rules, and what it holds.
rm -f "$ROOT/build/galaxy-sheet_"*.deb
(cd "$ROOT/build" && cpack -G DEB >/dev/null)
dpkg-deb -c "$ROOT/build/galaxy-sheet_"*.deb

configure "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKGS_SANITIZE=ON -DKGS_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/asan" -j "$JOBS"
# Mesa leaves a few kilobytes of its loaded modules behind at exit; only those are excused.
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$ROOT/build/asan" --output-on-failure --no-tests=error -j "$JOBS" -LE e2e
