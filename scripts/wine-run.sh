#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest: one persistent wineserver, a
# prefix created on first use, and a working directory on the prefix's C: drive
# (so that a path starting with "/" stays inside the prefix).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
"$here/scripts/wine-prefix.sh" || exit 1
prog=$(realpath "$1")
shift
name=${QUILLET_TEST_NAME:-$(basename "$prog" .exe)}
dir=$WINEPREFIX/drive_c/quillet-tests/$name
mkdir -p "$dir"
cd "$dir" || exit 1
exec wine "$prog" "$@"
