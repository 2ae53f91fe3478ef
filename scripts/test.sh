#!/usr/bin/env bash
# Builds everything and runs every test: once in the release build, then
# builds the Debian packages, lists them and checks them with lintian, then the
# tests once more (all but the end-to-end tests) under AddressSanitizer and
# UndefinedBehaviorSanitizer, the software renderer's tests and one windowless
# run under ThreadSanitizer, the fuzz targets for a bounded time
# (scripts/fuzz.sh), and last the arm64 build (its unit tests under qemu), the
# web build (the tool under node and the page in headless Chromium) and the
# Windows build (its tests under Wine), each with its files compared with the
# release build's (scripts/arm64.sh, scripts/web.sh --test, scripts/windows.sh).
# The builds are the presets of CMakePresets.json, which an IDE uses too.
# Safe to run again.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$ROOT"

configure release
cmake --build --preset release -j "$JOBS"
ctest --preset release -j "$JOBS"
# The Debian packages from the same install rules (the tool, the library and
# its development files), what they hold, lintian's verdict (an error fails
# the run; warnings are shown), the library in Debian's folder for the
# architecture's libraries, and the C example built against the library's
# two packages unpacked.
rm -f build/*.deb
(cd build && cpack -G DEB >/dev/null)
debs=(build/galaxy-sheet_*.deb build/libkestrel-galaxy*.deb)
debs_dir="$(mktemp -d)"
for deb in "${debs[@]}"; do
    dpkg-deb -f "$deb" Package Version Depends
    dpkg-deb -c "$deb"
    case "$deb" in *libkestrel-galaxy*) dpkg-deb -x "$deb" "$debs_dir" ;; esac
done
lintian --fail-on error "${debs[@]}"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
outside="$(cd "$debs_dir" && find usr/lib -mindepth 1 -maxdepth 1 ! -name "$multiarch" | tr '\n' ' ')"
if [ -n "$outside" ]; then
    echo "test.sh: the library's packages put these in usr/lib, not in usr/lib/$multiarch: $outside" >&2
    echo "(a build folder configured before that was the default keeps lib: cmake --preset release --fresh)" >&2
    exit 1
fi
bash tests/library/installed_example.sh "$debs_dir/usr" build/bin/galaxy-sheet "$debs_dir/example"
rm -rf "$debs_dir"

# Mesa leaves a few kilobytes of its loaded modules behind at exit; the asan
# test preset excuses only those (tests/lsan.supp).
configure asan
cmake --build --preset asan -j "$JOBS"
ctest --preset asan -j "$JOBS"

# The rasterising thread under ThreadSanitizer: the software renderer's own
# suites (not the OpenGL ones, whose reports come from inside Mesa) and one
# windowless run with spin strips. Any report fails the stage.
configure tsan
cmake --build --preset tsan -j "$JOBS"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
build/tsan/bin/test_graphics --gtest_filter='SoftRenderer.*:SoftRaster.*:BlendLanes*' --gtest_brief=1
tsan_out="$(mktemp -d)"
build/tsan/bin/galaxy-sheet -o "$tsan_out" Window=off Seed=7 "Sheet Width=256" "Sheet Height=256" "Spin Frames=4"
rm -rf "$tsan_out"
unset TSAN_OPTIONS

# Every reader of outside input under libFuzzer, each for a bounded time.
bash scripts/fuzz.sh

# The release build above is the reference the arm64, web and Windows tools' files must equal.
bash scripts/arm64.sh
bash scripts/web.sh --test
bash scripts/windows.sh
