#!/usr/bin/env bash
# Builds both configurations and runs every test: the format check, the native
# tests under AddressSanitizer/UndefinedBehaviorSanitizer, the Windows tests
# under Wine and a short run of every fuzz target. Exits non-zero when anything
# fails.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh" || exit 1
status=0

echo "== format check" >&2
if ! git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror; then
    echo "format check failed: run scripts/format.sh" >&2
    status=1
fi

# Every test case that skipped itself, from CTest's log of one configuration:
# "<config> <CTest test>: <case>: <reason>" (GoogleTest prints a skip's reason
# on the line after "Skipped", then "[  SKIPPED ] <case>").
skipped() {
    local log=$top/build/$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    awk -v config="$1" '
        { sub(/\r$/, "") }
        /^[0-9]+\/[0-9]+ Test: / { test = $3; reason = "" }
        after_skip { if ($0 !~ /^\[  SKIPPED \]/) reason = $0; after_skip = 0 }
        /: Skipped$/ { after_skip = 1 }
        /^\[  SKIPPED \] [^ ]+ \(/ { print config " " test ": " $4 ": " (reason == "" ? "no reason given" : reason) }
    ' "$log"
}

jobs=${QUILLET_JOBS:-$(nproc)}
skips=""

# The fuzz targets' build runs beside the Windows tests at the lowest
# priority: those tests spend much of their time waiting on Wine and on the
# agent's time limits, and the build takes the processor time they leave.
fuzz_log=$top/build/fuzz-build.log
fuzz_pid=""
start_fuzz_build() {
    echo "== build fuzz (at the lowest priority; its output in $fuzz_log)" >&2
    mkdir -p "$top/build"
    nice -n 19 "$top/scripts/build.sh" fuzz >"$fuzz_log" 2>&1 &
    fuzz_pid=$!
}
for config in native windows; do
    echo "== build $config" >&2
    if ! "$top/scripts/build.sh" "$config"; then
        echo "build $config failed" >&2
        status=1
        continue
    fi
    if [ "$config" = windows ]; then
        "$top/scripts/wine-prefix.sh" || { status=1; continue; }
        start_fuzz_build
    fi
    echo "== test $config" >&2
    if ! (cd "$top/build/$config" && ctest --output-on-failure -j "$jobs"); then
        status=1
    fi
    skips+=$(skipped "$config")$'\n'
done
[ "$config" = windows ] && WINEPREFIX=$top/build/wineprefix wineserver -k 2>/dev/null

# The fuzz targets, a few seconds each (scripts/fuzz.sh long runs them long).
[ -n "$fuzz_pid" ] || start_fuzz_build
if ! wait "$fuzz_pid"; then
    tail -n 50 "$fuzz_log" >&2
    echo "build fuzz failed" >&2
    status=1
else
    # The fuzz build has no CTest tests: its includes (clang's macros) and
    # archives are checked here.
    echo "== package order fuzz" >&2
    python3 "$top/scripts/package_order.py" "$top" "$top/build/fuzz" || status=1
    echo "== fuzz smoke" >&2
    "$top/scripts/fuzz.sh" smoke >&2 || status=1
fi
# Skips are only for what the machine cannot offer; each one is named here.
skips=$(printf '%s' "$skips" | sed '/^$/d')
if [ -n "$skips" ]; then
    echo "== skipped ($(printf '%s\n' "$skips" | wc -l)):" >&2
    printf '  %s\n' "$skips" >&2
else
    echo "== skipped: none" >&2
fi
if [ $status -eq 0 ]; then echo "all tests passed" >&2; else echo "TESTS FAILED" >&2; fi
exit $status
