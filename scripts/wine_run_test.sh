#!/usr/bin/env bash
# Checks that wine-run.sh, the runner CTest starts Windows test programs with,
# ends with its program: the program's output and exit status come through
# whole, and a helper that the program started with its standard error (as
# Wine starts its desktop process) and that outlives it does not keep the
# runner's output open. A stand-in for wine on the PATH plays the program and
# the helper, and one for wine-prefix.sh the ready prefix; no Wine needed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkdir -p "$work/bin" "$work/scripts" "$work/prefix" "$work/prog"
cp "$here/wine-run.sh" "$work/scripts/" || { echo "set-up failed: the runner" >&2; exit 1; }
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/wine-prefix.sh"
touch "$work/prog/test.exe"
# The program: a line on each output, a helper that keeps standard error and
# waits (at most 60 s) for the release file, then the given exit status.
cat >"$work/bin/wine" <<'SH'
#!/usr/bin/env bash
echo "out: $*"
echo "err: $(basename "$1")" >&2
(
    echo $BASHPID >"$STUB/helper.pid"
    for _ in $(seq 600); do [ -f "$STUB/release" ] && break; sleep 0.1; done
    touch "$STUB/helper.ended"
) </dev/null >/dev/null &
for _ in $(seq 100); do [ -s "$STUB/helper.pid" ] && break; sleep 0.1; done
exit "$STUB_STATUS"
SH
chmod +x "$work/bin/wine" "$work/scripts/wine-prefix.sh"
cleanup() {
    touch "$work/release"
    for _ in $(seq 100); do [ -f "$work/helper.ended" ] && break; sleep 0.1; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0

# check NAME STATUS: runs the program through wine-run.sh, its output read
# through a pipe until every writer has closed it, as CTest reads it.
check() {
    local name=$1 status=$2
    rm -f "$work/release" "$work/helper.ended" "$work/helper.pid"
    env PATH="$work/bin:$PATH" STUB="$work" STUB_STATUS="$status" WINEPREFIX="$work/prefix" \
        QUILLET_TEST_NAME=wine-run-test timeout 90 bash "$work/scripts/wine-run.sh" \
        "$work/prog/test.exe" one two 2>&1 | cat >"$work/out"
    local got=${PIPESTATUS[0]}
    local fault=""
    if [ ! -s "$work/helper.pid" ]; then
        fault="set-up: the helper did not start"
    elif [ -f "$work/helper.ended" ]; then
        fault="the output stayed open until the program's helper ended"
    elif [ "$got" -ne "$status" ]; then
        fault="exit status $got, want $status"
    elif [ "$(cat "$work/out")" != "$(printf 'out: %s one two\nerr: test.exe' "$work/prog/test.exe")" ]; then
        fault="output: $(cat "$work/out")"
    fi
    touch "$work/release"
    for _ in $(seq 100); do [ -f "$work/helper.ended" ] && break; sleep 0.1; done
    if [ -n "$fault" ]; then
        echo "FAIL: $name: $fault" >&2
        failures=$((failures + 1))
    fi
}

check "a program that succeeds" 0
check "a program that fails" 3

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
