#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ (built by "scripts/build.sh fuzz").
#
#   scripts/fuzz.sh smoke          each target for a few seconds (the test command)
#   scripts/fuzz.sh long [names]   each target for 10^7 executions, two at a time
#
# Environment: QUILLET_FUZZ_RUNS (executions per target in the long run),
# QUILLET_FUZZ_SECONDS (seconds per target in the smoke run),
# QUILLET_FUZZ_JOBS (targets run at the same time in the long run, 2 by default),
# QUILLET_FUZZ_LIMIT (seconds after which a target of the long run stops even
# before its executions are done; none by default).
# Every target reads its seeds (fuzz/seeds/<name>/ and the captures listed in
# fuzz/seeds/<name>.fixtures) and its corpus in build/fuzz/corpus/<name>/;
# a crash, leak or time-out is kept as build/fuzz/findings/<mode>/<name>-*. The
# summary prints one line per target: executions and findings. Exits non-zero
# when a target found anything.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-smoke}
shift || true
build=$top/build/fuzz
list=$build/fuzz/targets.txt
[ -f "$list" ] || { echo "no fuzz build: run scripts/build.sh fuzz" >&2; exit 1; }
fixtures=$top/test/fixtures/windows
findings=$build/findings/$mode
mkdir -p "$findings" "$build/logs" "$build/corpus"

# The seed directories of one target, the listed captures copied into one.
# A listed capture that is missing or cannot be copied fails the target.
seeds() {
    local name=$1
    local dirs=() listed=$top/fuzz/seeds/$name.fixtures
    [ -d "$top/fuzz/seeds/$name" ] && dirs+=("$top/fuzz/seeds/$name")
    if [ -f "$listed" ]; then
        local dir=$build/seeds/$name
        rm -rf "$dir" && mkdir -p "$dir" || return 1
        while IFS= read -r rel; do
            [ -n "$rel" ] || continue
            cp "$fixtures/$rel" "$dir/" ||
                { echo "$name: seed $rel (listed in fuzz/seeds/$name.fixtures) is missing" >&2; return 1; }
        done < "$listed"
        dirs+=("$dir")
    fi
    printf '%s\n' "${dirs[@]}"
}

# Runs one target; its log goes to build/fuzz/logs/<name>.log.
run_one() {
    local name=$1; shift
    local corpus=$build/corpus/$name log=$build/logs/$name.log list
    mkdir -p "$corpus"
    rm -f "$findings/$name"-*
    list=$(seeds "$name") || {
        printf '%-16s not run: its seeds are incomplete\n' "$name"
        return 1
    }
    mapfile -t dirs <<<"$list"
    "$build/fuzz/fuzz_$name" "$@" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
        -print_final_stats=1 -artifact_prefix="$findings/$name-" \
        "$corpus" "${dirs[@]}" > "$log" 2>&1
    local rc=$?
    local runs found
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(ls "$findings/$name"-* 2>/dev/null | wc -l)
    printf '%-16s executions %-10s findings %s%s\n' "$name" "${runs:-?}" "$found" \
        "$([ $rc -ne 0 ] && echo " (exit $rc, see $log)")"
    [ $rc -eq 0 ] && [ "$found" -eq 0 ]
}

mapfile -t targets < "$list"
[ $# -gt 0 ] && targets=("$@")
status=0
case "$mode" in
    smoke)
        secs=${QUILLET_FUZZ_SECONDS:-4}
        for t in "${targets[@]}"; do
            [ -n "$t" ] || continue
            run_one "$t" -max_total_time="$secs" || status=1
        done
        ;;
    long)
        runs=${QUILLET_FUZZ_RUNS:-10000000}
        jobs=${QUILLET_FUZZ_JOBS:-2}
        limit=""
        [ -n "${QUILLET_FUZZ_LIMIT:-}" ] && limit=-max_total_time=$QUILLET_FUZZ_LIMIT
        export -f run_one seeds
        export top build fixtures findings
        printf '%s\n' "${targets[@]}" | grep -v '^$' |
            xargs -P "$jobs" -I{} bash -c 'run_one "$1" -runs='"$runs $limit" _ {} || status=1
        ;;
    *) echo "usage: fuzz.sh smoke|long [target...]" >&2; exit 2 ;;
esac
exit $status
