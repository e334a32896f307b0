#!/usr/bin/env bash
# Creates the test Wine prefix once (under a lock) and keeps a wineserver up.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$WINEPREFIX")"
# The process id of this prefix's wineserver (other prefixes may have theirs):
# its working directory is the server directory named after the prefix's
# device and inode.
prefix_server() {
    local id p
    id=server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
    for p in $(pgrep wineserver); do
        case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in */"$id") echo "$p"; return ;; esac
    done
}
# How long the prefix's wineserver may take to exit once wineboot is done.
wait_limit=${QUILLET_WINESERVER_WAIT:-120}
# stop_server: ends this prefix's wineserver and its programs and waits (at
# most 30 s) until it has exited.
stop_server() {
    wineserver -k >/dev/null 2>&1 9>&-
    timeout 30 wineserver -w 9>&- || { echo "the wineserver of $WINEPREFIX did not stop" >&2; return 1; }
}
(
    flock 9
    if [ ! -f "$WINEPREFIX/.quillet-ready" ]; then
        echo "creating Wine prefix $WINEPREFIX" >&2
        # A server of the prefix already up (the persistent one kept below)
        # never exits by itself, so the wait for it after wineboot would not end.
        if [ -d "$WINEPREFIX" ] && [ -n "$(prefix_server)" ]; then
            echo "stopping the running wineserver of $WINEPREFIX" >&2
            stop_server || exit 1
        fi
        wineboot -i >/dev/null 2>&1 9>&- || { echo "wineboot failed" >&2; exit 1; }
        timeout "$wait_limit" wineserver -w 9>&-
        if [ $? -eq 124 ]; then
            echo "the wineserver of $WINEPREFIX did not exit within $wait_limit s after wineboot; stopping it" >&2
            stop_server || exit 1
        fi
        touch "$WINEPREFIX/.quillet-ready"
    fi
    wineserver -p >/dev/null 2>&1 9>&- || true
    # Start the prefix's services once per wineserver, before parallel tests
    # race to do it (two first processes starting them together can hang one
    # of them) and with their output away from the tests' (a test whose first
    # process starts them hands them its output pipe, and CTest then waits for
    # them until the test's time-out).
    server=$(prefix_server)
    if [ -z "$server" ] || [ ! -f "$WINEPREFIX/.quillet-warm-$server" ]; then
        timeout 120 wine cmd.exe /c exit 0 >/dev/null 2>&1 9>&- || true
        rm -f "$WINEPREFIX"/.quillet-warm-*
        server=$(prefix_server)
        [ -z "$server" ] || touch "$WINEPREFIX/.quillet-warm-$server"
    fi
) 9>"$WINEPREFIX.lock"
