#!/usr/bin/env bash
# The fuzzers: every tests/fuzz/<name>_fuzz.cpp built with clang's libFuzzer
# under AddressSanitizer and UndefinedBehaviorSanitizer (build/fuzz), then
# each run, two at a time, for a bounded time from its seed corpus
# (tests/fuzz/corpus/<name>) and the inputs that once made it fail
# (tests/fuzz/regressions/<name>). A crash, a sanitizer's report or a broken
# promise of the target fails the stage, and the input that did it is kept in
# build/fuzz/findings/<name>/: add it to tests/fuzz/regressions/<name>/, where
# every build's tests run it (the <name>_replay tests). What the fuzzers learn
# stays in build/fuzz/corpus/, never in the clone. Safe to run again.
#
#   scripts/fuzz.sh [SECONDS]   seconds of fuzzing per target (default 30)
source "$(dirname "$0")/common.sh"

SECONDS_EACH="${1:-30}"
case "$SECONDS_EACH" in
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    ''|*[!0-9]*) echo "fuzz.sh: SECONDS is a whole number: $SECONDS_EACH (try --help)" >&2; exit 64 ;;
esac
step() { echo "== fuzz: $*"; }

ensure_packages "${BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
cd "$ROOT"
BUILD="$ROOT/build/fuzz"
mapfile -t TARGETS < <(cd tests/fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')

step "configure and build (build/fuzz) with clang: ${TARGETS[*]}"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKGS_FUZZ=ON \
    -DKGS_BUILD_TESTS=OFF -DKGS_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]/%/_fuzz}"

# fuzz NAME: runs the target; its log is build/fuzz/NAME.log.
fuzz() {
    local name="$1" dict inputs=()
    dict="tests/fuzz/${name}_fuzz.dict"
    [ -f "$dict" ] || dict="tests/fuzz/settings.dict"
    mkdir -p "$BUILD/corpus/$name" "$BUILD/findings/$name"
    inputs=("$BUILD/corpus/$name" "tests/fuzz/corpus/$name")
    [ -d "tests/fuzz/regressions/$name" ] && inputs+=("tests/fuzz/regressions/$name")
    # Messages the targets print (help texts, unusable settings) would bury the fuzzer's own.
    "$BUILD/bin/${name}_fuzz" -max_total_time="$SECONDS_EACH" -close_fd_mask=3 -max_len=4096 -rss_limit_mb=2048 \
        -print_final_stats=1 -dict="$dict" -artifact_prefix="$BUILD/findings/$name/" "${inputs[@]}" \
        > "$BUILD/$name.log" 2>&1
}
export -f fuzz
export BUILD SECONDS_EACH

step "each target for ${SECONDS_EACH} s, ${JOBS} at a time"
failed=()
printf '%s\n' "${TARGETS[@]}" | xargs -P "$JOBS" -I{} bash -c 'fuzz {} && echo ok > "$BUILD/{}.result" || echo failed > "$BUILD/{}.result"'
for name in "${TARGETS[@]}"; do
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/$name.log" | tail -n 1)"
    echo "$name: $(cat "$BUILD/$name.result"), ${runs:-?} executions, $(ls "$BUILD/corpus/$name" | wc -l) inputs in its corpus"
    if [ "$(cat "$BUILD/$name.result")" != ok ]; then
        failed+=("$name")
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written|deadly signal' "$BUILD/$name.log" | head -n 20 >&2
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz.sh: ${failed[*]} failed; the inputs are in $BUILD/findings/" >&2
    exit 1
fi
