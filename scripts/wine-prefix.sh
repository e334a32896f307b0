#!/usr/bin/env bash
# Creates the test Wine prefix once (under a lock) and keeps a wineserver up.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.quillet-ready" ]; then
        echo "creating Wine prefix $WINEPREFIX" >&2
        wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }
        wineserver -w
        touch "$WINEPREFIX/.quillet-ready"
    fi
    wineserver -p >/dev/null 2>&1 9>&- || true
    # Start the prefix's services once, before parallel tests race to do it
    # (two first processes starting them together can hang one of them).
    if [ ! -f "$WINEPREFIX/.quillet-warm-$(pgrep -o wineserver 2>/dev/null)" ]; then
        timeout 120 wine cmd.exe /c exit 0 >/dev/null 2>&1 9>&- || true
        rm -f "$WINEPREFIX"/.quillet-warm-*
        touch "$WINEPREFIX/.quillet-warm-$(pgrep -o wineserver 2>/dev/null)"
    fi
) 9>"$WINEPREFIX.lock"
