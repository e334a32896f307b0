#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/.
#
#   scripts/fuzz.sh smoke          each target for a few seconds, as many at a
#                                  time as the test command's jobs (the test
#                                  command), as the native build built them
#   scripts/fuzz.sh long [names]   each target for 10^7 executions, two at a
#                                  time, built first by "scripts/build.sh fuzz"
#                                  (at -O1, without the tests)
#
# Environment: QUILLET_FUZZ_RUNS (executions per target in the long run),
# QUILLET_FUZZ_SECONDS (seconds per target in the smoke run),
# QUILLET_FUZZ_JOBS (targets run at the same time: in the long run 2 by default,
# in the smoke run QUILLET_JOBS or the number of processors),
# QUILLET_FUZZ_LIMIT (seconds after which a target of the long run stops even
# before its executions are done; none by default).
# Every target reads its seeds (fuzz/seeds/<name>/ and the captures listed in
# fuzz/seeds/<name>.fixtures) and its corpus in build/<config>/corpus/<name>/
# (<config>: native for the smoke run, fuzz for the long one); a crash, leak or
# time-out is kept as build/<config>/findings/<mode>/<name>-*. The summary
# prints one line per target: executions and findings. Exits non-zero when a
# target found anything.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-smoke}
shift || true
case "$mode" in
    smoke | long) ;;
    *) echo "usage: fuzz.sh smoke|long [target...]" >&2; exit 2 ;;
esac
config=fuzz
[ "$mode" = smoke ] && config=native
# The long run builds its optimised targets first (nothing when they are current).
if [ "$mode" = long ]; then
    "$top/scripts/build.sh" fuzz >&2 || { echo "build fuzz failed" >&2; exit 1; }
fi
build=$top/build/$config
list=$build/fuzz/targets.txt
[ -f "$list" ] || { echo "no fuzz targets in build/$config: run scripts/build.sh $config" >&2; exit 1; }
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

# Runs one target; its log goes to build/<config>/logs/<name>.log.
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
case "$mode" in
    smoke)
        # A few seconds each, as many at a time as the test command's jobs.
        limit=-max_total_time=${QUILLET_FUZZ_SECONDS:-4}
        jobs=${QUILLET_FUZZ_JOBS:-${QUILLET_JOBS:-$(nproc)}}
        ;;
    long)
        limit=-runs=${QUILLET_FUZZ_RUNS:-10000000}
        [ -n "${QUILLET_FUZZ_LIMIT:-}" ] && limit+=" -max_total_time=$QUILLET_FUZZ_LIMIT"
        jobs=${QUILLET_FUZZ_JOBS:-2}
        ;;
esac
export -f run_one seeds
export top build fixtures findings
# Each target prints its one summary line when it ends; xargs exits non-zero
# when any of them failed.
status=0
printf '%s\n' "${targets[@]}" | grep -v '^$' |
    xargs -P "$jobs" -I{} bash -c 'run_one "$1" '"$limit" _ {} || status=1
exit $status
