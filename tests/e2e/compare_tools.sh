#!/usr/bin/env bash
# Runs two builds of galaxy-sheet without a window over the cases of
# compare_cases.txt and fails unless every case's files are byte-identical
# (compare_outputs.py names the file, cells and pixels that are not).
#
#   compare_tools.sh WORK_DIR REFERENCE_COMMAND... -- OTHER_COMMAND...
#
# A command is the tool with whatever starts it (qemu-aarch64-static -L ...,
# wine, node, ...); each run gets -c, -o DIR, Window=off and the case's
# settings appended. Cases run side by side, KGS_COMPARE_JOBS (default: the
# number of cores) at a time, since an emulated tool is many times slower.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
usage() {
    echo "usage: $0 WORK_DIR REFERENCE_COMMAND... -- OTHER_COMMAND..." >&2
    exit 64
}
[ $# -ge 4 ] || usage
WORK="$1"
shift
REFERENCE=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    REFERENCE+=("$1")
    shift
done
[ $# -gt 1 ] && [ ${#REFERENCE[@]} -gt 0 ] || usage
shift
OTHER=("$@")
JOBS="${KGS_COMPARE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# Debian's interpreter, which has python3-pil, whatever python3 comes first on PATH.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

rm -rf "$WORK"
mkdir -p "$WORK"
# Neither build may read a settings.ini that happens to lie beside it.
: > "$WORK/empty.ini"

now() { date +%s.%N; }

# run_case NAME CELL SETTING...: writes NAME/report and NAME/status.
run_case() {
    local name="$1" cell="$2"
    shift 2
    local dir="$WORK/$name" side start times="" failures="" status=0
    mkdir -p "$dir"
    for side in reference other; do
        local cmd=()
        if [ "$side" = reference ]; then cmd=("${REFERENCE[@]}"); else cmd=("${OTHER[@]}"); fi
        start="$(now)"
        if ! "${cmd[@]}" -c "$WORK/empty.ini" -o "$dir/$side" Window=off "$@" \
                > "$dir/$side.log" 2>&1 < /dev/null; then
            failures+="the $side run failed ($dir/$side.log):"$'\n'"$(tail -n 5 "$dir/$side.log")"$'\n'
            status=1
        fi
        times+="$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s $side; "
    done
    {
        echo "$times"
        printf '%s' "$failures"
        if [ "$status" -eq 0 ]; then
            "$PYTHON" "$HERE/compare_outputs.py" --cell "$cell" "$dir/reference" "$dir/other" || status=1
        fi
    } > "$dir/report" 2>&1
    echo "$status" > "$dir/status"
}

NAMES=()
while read -r name cell settings; do
    case "$name" in ''|'#'*) continue ;; esac
    read -ra args <<< "$settings"
    # At most JOBS cases at once.
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
        wait -n || true
    done
    run_case "$name" "$cell" "${args[@]}" &
    NAMES+=("$name")
done < "$HERE/compare_cases.txt"
wait

FAILED=()
for name in "${NAMES[@]}"; do
    echo "== $name: $(cat "$WORK/$name/report")"
    [ "$(cat "$WORK/$name/status" 2>/dev/null)" = 0 ] || FAILED+=("$name")
done
if [ ${#FAILED[@]} -gt 0 ]; then
    echo "Outputs differ or a run failed in ${#FAILED[@]} of ${#NAMES[@]} cases: ${FAILED[*]} (files in $WORK)"
    exit 1
fi
echo "All ${#NAMES[@]} cases wrote byte-identical files"
