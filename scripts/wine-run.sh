#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest: one persistent wineserver, a
# prefix created on first use, and a working directory on the prefix's C: drive
# (so that a path starting with "/" stays inside the prefix).
#
# The program's output goes through a file that is relayed to this script's
# own output until the program has ended. Wine hands a program's standard
# error on to every process it starts, and some of them outlive the program:
# the desktop process (explorer.exe /desktop, started by the first program
# that needs the desktop, e.g. for COM or WMI) stays for as long as any
# program of the prefix uses the desktop. CTest reads a test's output until
# every writer has closed it, so such a helper holding the test's own pipe
# would keep the test running until its time-out, long after the program
# ended.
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
out=$WINEPREFIX/drive_c/quillet-tests/$name.output
: >"$out" || exit 1
# Ends once this process (the program, after the exec below) has ended and
# the file has been read to its end; a program that CTest kills ends it too.
tail -n +1 -s 0.2 -f --pid=$$ "$out" &
exec wine "$prog" "$@" >>"$out" 2>&1
