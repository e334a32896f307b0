#!/usr/bin/env bash
# The Wine prefix that every end-to-end script of one run shares, made and
# warmed once before the first of them (a CTest fixture, see CMakeLists.txt):
# scripts/wine-prefix.sh, then a program run in it, so that a prefix that
# cannot run programs fails here, as set-up, and no script waits for the
# prefix within its own time limit.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/test/e2e/steps.sh"
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
e2e_step "the Wine prefix" "$top/scripts/wine-prefix.sh"
E2E_DIR=$(mktemp -d) || e2e_setup_failed "a scratch folder"
trap 'rm -rf "$E2E_DIR"' EXIT
e2e_wine_to "a program run in the prefix" "$E2E_DIR/answer" cmd.exe /c echo ready
grep -q ready "$E2E_DIR/answer" ||
    e2e_setup_failed "a program run in the prefix" "cmd.exe answered: $(tr -d '\0\r' <"$E2E_DIR/answer")"
echo "the Wine prefix $WINEPREFIX is ready"
