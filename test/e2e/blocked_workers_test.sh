#!/usr/bin/env bash
# A pass that leaves workers blocked still ends. quillet_blocked_exit.exe runs
# the agent's run sequence with a WMI query held inside its COM work past
# -wmi-timeout, a WMI method call queued behind it, and a database call that
# never returns, given up after its grace; the process must then end by
# itself, with exit status 0, its result line on standard output and its log
# lines written, while both threads are still blocked. The pass takes seconds: a process held at its end by a
# blocked worker exceeds the bound of the wait. A second pass lets the WMI
# worker go after its end: what the worker finishes then writes nothing.
. "$(dirname "$0")/lib.sh"

delivered='{"data_collected":true,"job_queued":true,"nvx_connection":true, "payload": regular}'
bound=120

# One pass in a fresh case directory (its arguments handed on): it ends by
# itself within the bound, with exit status 0, the result line and nothing on
# standard error; its log is left in $log.
blocked_pass() {
    e2e_case "$1"
    shift
    timeout "$bound" wine "$e2e_tools/quillet_blocked_exit.exe" "$@" >out 2>err </dev/null
    local rc=$?
    [ "$rc" -eq 124 ] && fail "the process did not end within $bound s"
    expect_eq "exit status" "$rc" 0
    expect_eq "result line" "$(tr -d '\r' <out)" "$delivered"
    expect_eq "stderr" "$(cat err)" ""
    log=$(cat quillet.log 2>/dev/null)
}

blocked_pass blocked-workers -wmi-timeout=2s
expect_match "the WMI query answered at its time-out" "$log" 'blocked WMI query: \[timeout\]'
expect_match "the WMI worker held inside the query" "$log" 'WMI worker held inside the query: true'
expect_match "the WMI method call answered at its time-out" "$log" 'blocked WMI method call: \[timeout\]'
expect_match "the database call given up" "$log" 'blocked database call given up: true'

# The same pass in debug mode, whose WMI worker is let go once the pass and
# its logger have ended: the query and the method call it then finishes write
# nothing, neither into the log nor on standard error.
QUILLET_BLOCKED_RELEASE=1 blocked_pass blocked-workers-let-go-after-the-pass -debug -wmi-timeout=1s
expect_match "the WMI query answered at its time-out" "$log" 'blocked WMI query: \[timeout\]'
expect_match "the WMI method call answered at its time-out" "$log" 'blocked WMI method call: \[timeout\]'
if printf '%s' "$log" | grep -q 'WMI query: select \* from Win32_BIOS'; then
    fail "the query that ended after the pass was traced in the log"
fi

e2e_done
