#!/usr/bin/env bash
# Checks that wine-prefix.sh makes a prefix without its ready marker ready in
# bounded time, also when a wineserver of that prefix is already running and
# would never exit by itself. Stand-ins for wineboot, wine and wineserver on
# the PATH play the server as a process named "wineserver" whose working
# directory is the prefix's server directory, as Wine's own is; no Wine needed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkdir -p "$work/bin" "$work/server-bin" "$work/prefix"
# The server: sleep under the name wineserver, so that pgrep finds it.
cp "$(command -v sleep)" "$work/server-bin/wineserver" || { echo "set-up failed: the server program" >&2; exit 1; }
server_dir=$work/tmp/server-$(printf '%x-%x' $(stat -c '%d %i' "$work/prefix"))
mkdir -p "$server_dir"
cat >"$work/bin/stub-lib" <<'SH'
# alive: the server runs (an exited one may stay a zombie until it is reaped).
alive() {
    local pid stat
    pid=$(cat "$STUB/server.pid" 2>/dev/null) && [ -n "$pid" ] &&
        stat=$(cat "/proc/$pid/stat" 2>/dev/null) && [[ $stat != *") Z "* ]]
}
# start_server SECONDS: a server of the prefix that exits after SECONDS, unless one runs.
start_server() {
    alive && return
    (cd "$STUB_SERVER_DIR" && exec "$STUB/server-bin/wineserver" "$1") </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$STUB/server.pid"
}
SH
cat >"$work/bin/wineserver" <<'SH'
#!/usr/bin/env bash
source "$STUB/bin/stub-lib"
echo "$(basename "$0") $*" >>"$STUB/calls"
case "$1" in
    -w) while alive; do sleep 0.1; done ;;
    -k) alive && kill "$(cat "$STUB/server.pid")" || exit 1 ;;
    -p) start_server 100000 ;;
esac
SH
# wineboot and wine start a server that exits a second after them, as Wine's
# does once its last program ends (STUB_BOOT_LINGERS: one that stays).
cat >"$work/bin/wineboot" <<'SH'
#!/usr/bin/env bash
source "$STUB/bin/stub-lib"
echo "$(basename "$0") $*" >>"$STUB/calls"
start_server "$([ -n "${STUB_BOOT_LINGERS:-}" ] && echo 100000 || echo 1)"
SH
cp "$work/bin/wineboot" "$work/bin/wine"
chmod +x "$work/bin/wineserver" "$work/bin/wineboot" "$work/bin/wine"
STUB=$work
source "$work/bin/stub-lib"
cleanup() {
    alive && kill "$(cat "$work/server.pid")"
    rm -rf "$work"
}
trap cleanup EXIT
failures=0

# check NAME WANT-TEXT [ENV...]: runs wine-prefix.sh (at most 60 s) on a prefix
# without its ready marker; it must end well, mark the prefix ready, leave
# WANT-TEXT (if any) on stderr and finish with the prefix's server running
# (the persistent one it keeps up).
check() {
    local name=$1 want_text=$2
    shift 2
    rm -f "$work/prefix/.quillet-ready" "$work/calls"
    env PATH="$work/bin:$PATH" STUB="$work" STUB_SERVER_DIR="$server_dir" WINEPREFIX="$work/prefix" \
        QUILLET_WINESERVER_WAIT=3 "$@" timeout 60 bash "$here/wine-prefix.sh" >"$work/out" 2>"$work/err"
    local status=$?
    local fault=""
    if [ "$status" -eq 124 ]; then
        fault="did not end within 60 s"
    elif [ "$status" -ne 0 ]; then
        fault="exit status $status"
    elif [ ! -f "$work/prefix/.quillet-ready" ]; then
        fault="no ready marker"
    elif [ -n "$want_text" ] && ! grep -qF -- "$want_text" "$work/err"; then
        fault="no \"$want_text\" on stderr"
    elif ! alive; then
        fault="no server running afterwards"
    fi
    if [ -n "$fault" ]; then
        echo "FAIL: $name: $fault; stderr: $(cat "$work/err"); calls: $(tr '\n' ';' <"$work/calls" 2>/dev/null)" >&2
        failures=$((failures + 1))
    fi
}
# stop_server: no server of the prefix runs.
stop_server() {
    alive && kill "$(cat "$work/server.pid")"
    while alive; do sleep 0.1; done
    rm -f "$work/server.pid"
}

stop_server
check "no server running" "creating Wine prefix"
# The persistent server the script leaves up, or one left by anything else.
check "a persistent server of the prefix running" "stopping the running wineserver of $work/prefix"
stop_server
check "a server that outlives wineboot" "did not exit within 3 s" STUB_BOOT_LINGERS=1
stop_server

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
