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
) 9>"$WINEPREFIX.lock"
