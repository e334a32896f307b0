#!/usr/bin/env bash
# Checks the set-up steps of steps.sh with a stand-in "wine" on the PATH that
# fails the number of times it is told to: a failed step ends the script as
# "set-up failed: <step>", a Wine command is tried once more, an empty answer
# counts as a failure, and a step that works lets the script go on.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/wine" <<'SH'
#!/usr/bin/env bash
# Fails (exit 5, a complaint on stderr) while $WINE_FAILS is above the number
# of earlier calls, then prints its arguments.
n=$(cat "$WINE_CALLS" 2>/dev/null || echo 0)
echo $((n + 1)) >"$WINE_CALLS"
if [ "$n" -lt "${WINE_FAILS:-0}" ]; then echo "wine: busy" >&2; exit 5; fi
[ "${WINE_SILENT:-}" = 1 ] || echo "ran: $*"
SH
chmod +x "$work/bin/wine"
failures=0

# check NAME WANT-STATUS WANT-TEXT WANT-CALLS SCRIPT [ENV...]: runs SCRIPT
# (with steps.sh sourced) and compares its exit status, that its stderr
# holds WANT-TEXT, and the number of wine calls.
check() {
    local name=$1 want_status=$2 want_text=$3 want_calls=$4 script=$5
    shift 5
    rm -f "$work/calls"
    env PATH="$work/bin:$PATH" WINE_CALLS="$work/calls" E2E_DIR="$work" "$@" \
        bash -c "source '$here/steps.sh'; $script; echo reached-the-end >&2" >"$work/out" 2>"$work/err"
    local status=$? calls
    calls=$(cat "$work/calls" 2>/dev/null || echo 0)
    if [ "$status" -ne "$want_status" ] || ! grep -qF -- "$want_text" "$work/err" ||
        [ "$calls" -ne "$want_calls" ]; then
        echo "FAIL: $name: status $status (want $want_status), $calls wine calls (want $want_calls)," \
            "stderr: $(cat "$work/err")" >&2
        failures=$((failures + 1))
    fi
}

check "a step that works" 0 reached-the-end 0 'e2e_step "listing" ls /'
check "a step that fails" 1 "set-up failed: planting x" 0 \
    'e2e_step "planting x" cp /no/such/file /tmp/; echo went-on >&2'
check "its output goes with the message" 1 "No such file" 0 'e2e_step "planting x" cp /no/such/file /tmp/'
check "a Wine step that works" 0 reached-the-end 1 'e2e_wine_step "reg add" reg add K /f'
check "a Wine step that fails once" 0 reached-the-end 2 'e2e_wine_step "reg add" reg add K /f' WINE_FAILS=1
check "a Wine step that fails twice" 1 "set-up failed: reg add" 2 'e2e_wine_step "reg add" reg add K /f' \
    WINE_FAILS=2
check "what Wine said goes with the message" 1 "wine: busy" 2 'e2e_wine_step "reg add" reg add K /f' \
    WINE_FAILS=2
check "a service made anew after a failed try" 0 reached-the-end 3 \
    'e2e_wine_step "sc create" sc create S binPath= x' WINE_FAILS=1
check "named by its command line" 1 "set-up failed: wine reg add K /v A" 2 \
    'e2e_setup_wine reg add K /v A' WINE_FAILS=2
check "an answer" 0 reached-the-end 1 \
    'e2e_wine_to "wmic" "$E2E_DIR/answer" wmic os get; grep -q "ran: wmic os get" "$E2E_DIR/answer"'
check "an empty answer" 1 "set-up failed: wmic" 2 'e2e_wine_to "wmic" "$E2E_DIR/answer" wmic os get' \
    WINE_SILENT=1
check "a planted file" 0 reached-the-end 0 'echo x >"$E2E_DIR/f"; e2e_planted "f" "$E2E_DIR/f"'
check "a file not planted" 1 "set-up failed: the files" 0 'e2e_planted "the files" "$E2E_DIR/none"'
check "a server that never says it is ready" 1 "set-up failed: the server" 0 \
    'e2e_wait_file "the server" "$E2E_DIR/port" 1'

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
