#!/usr/bin/env bash
# The arm64 build: cross-compiled with Debian's aarch64 compilers against a
# sysroot of Debian's arm64 packages (scripts/arm64-sysroot.sh, cached outside
# the clone), its unit tests run under qemu, and the files it writes compared
# byte for byte with the x86-64 build's (build/bin/galaxy-sheet, built when
# missing or out of date). Safe to run again.
#
#   scripts/arm64.sh [--build-only]
#
# The last line printed is the command that runs the arm64 tool.
source "$(dirname "$0")/common.sh"

parse_build_only "$@"
step() { echo "== arm64: $*"; }

ARM64_PACKAGES=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static)
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${ARM64_PACKAGES[@]}"
cd "$ROOT"

step "sysroot"
SYSROOT="$(bash "$ROOT/scripts/arm64-sysroot.sh" | tail -n 1)"
QEMU=(qemu-aarch64-static -L "$SYSROOT")
TOOL="$ROOT/build/arm64/bin/galaxy-sheet"

step "configure and build (build/arm64)"
configure_with_path arm64 build/arm64 KGS_ARM64_SYSROOT "$SYSROOT"
cmake --build --preset arm64 -j "$JOBS"

# aarch64 GCC fuses a * b + c into one instruction by default, which rounds
# once where x86-64 rounds twice: -ffp-contract=off has to reach every library
# for the sheets to match. Scalar (fmadd...) and vector (fmla, fmls) forms.
step "no fused multiply-add in the libraries"
mapfile -t LIBRARIES < <(find build/arm64 -name 'libkgs_*.a' | sort)
[ ${#LIBRARIES[@]} -gt 0 ] || { echo "arm64.sh: no libkgs_*.a under build/arm64" >&2; exit 1; }
FUSED="$(aarch64-linux-gnu-objdump -d -C --no-show-raw-insn "${LIBRARIES[@]}" |
         awk '/^In archive /       { lib = $3; sub(/:$/, "", lib) }
              /^[0-9a-f]+ <.*>:$/ { fn = substr($0, index($0, "<") + 1); sub(/>:$/, "", fn) }
              $2 ~ /^(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)$/ { print lib ": " fn ": " $2 }' |
         sort | uniq -c)"
if [ -n "$FUSED" ]; then
    echo "Fused multiply-add instructions (count, library, function, instruction):"
    echo "$FUSED"
    exit 1
fi
echo "none in ${#LIBRARIES[@]} libraries"

if [ "$BUILD_ONLY" -eq 0 ]; then
    step "unit tests under qemu"
    ctest --preset arm64 -j "$JOBS"

    step "x86-64 reference build (build/bin/galaxy-sheet)"
    [ -f build/CMakeCache.txt ] || configure release
    cmake --build --preset release --target galaxy-sheet -j "$JOBS" >/dev/null

    step "same files as the x86-64 build (tests/e2e/compare_cases.txt)"
    bash tests/e2e/compare_tools.sh "$ROOT/build/arm64/compare" \
        "$ROOT/build/bin/galaxy-sheet" -- "${QEMU[@]}" "$TOOL"

    step "the library's galaxies are the x86-64 tool's cells (examples/c/galaxy_strip.c)"
    sheet="$ROOT/build/arm64/library-sheet"
    "$ROOT/build/bin/galaxy-sheet" -c /dev/null -o "$sheet" Seed=7 Window=off Atlas=json
    /usr/bin/python3 tests/library/compare_strip.py \
        "$sheet/Out.png" "$sheet/Out.json" -- "${QEMU[@]}" "$ROOT/build/arm64/bin/galaxy_strip"
fi

printf '%q ' "${QEMU[@]}"
printf '%q\n' "$TOOL"
