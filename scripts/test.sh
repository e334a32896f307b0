#!/usr/bin/env bash
# Builds both configurations and runs every test: the format check, the native
# tests under AddressSanitizer/UndefinedBehaviorSanitizer, the Windows tests
# under Wine and a short run of every fuzz target (built by the native build).
# Exits non-zero when anything fails.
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

# The Windows build runs beside the native build and its tests, at a lower
# priority: it takes the processor time that they leave (a target waiting for
# the one it links, a long link, a test waiting on PostgreSQL or on a time
# limit). Its output goes to build/windows-build.log, shown when it fails.
mkdir -p "$top/build"
windows_log=$top/build/windows-build.log
# The Windows tests run with the address space laid out the same on every
# start (setarch -R, inherited by every process under CTest), where the system
# allows it: with it randomised, about two in ten thousand of Wine's process
# starts fail at random (the new process ends before it runs; 5 of 32,000
# here, none of 16,000 without), and one pass of the agent starts hundreds.
fixed_layout=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_layout=(setarch "$(uname -m)" -R)
fi
run_tests() {
    local config=$1 run=()
    [ "$config" = windows ] && run=("${fixed_layout[@]}")
    echo "== test $config" >&2
    (cd "$top/build/$config" && "${run[@]}" ctest --output-on-failure -j "$jobs") || status=1
    skips+=$(skipped "$config")$'\n'
}

echo "== build windows (beside the native build and its tests; its output in build/windows-build.log)" >&2
nice -n 10 "$top/scripts/build.sh" windows >"$windows_log" 2>&1 &
windows_pid=$!
echo "== build native" >&2
native_built=1
if ! "$top/scripts/build.sh" native; then
    echo "build native failed" >&2
    status=1
    native_built=0
fi
[ $native_built -eq 1 ] && run_tests native
echo "== build windows (the rest)" >&2
if ! wait "$windows_pid"; then
    tail -n 50 "$windows_log" >&2
    echo "build windows failed (its output in build/windows-build.log)" >&2
    status=1
elif "$top/scripts/wine-prefix.sh"; then
    run_tests windows
    WINEPREFIX=$top/build/wineprefix wineserver -k 2>/dev/null
else
    status=1
fi

# The fuzz targets of the native build, a few seconds each (scripts/fuzz.sh
# long runs them long, built at -O1 by scripts/build.sh fuzz).
if [ $native_built -eq 1 ]; then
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
