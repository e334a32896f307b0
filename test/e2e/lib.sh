# Helpers for the end-to-end scripts (sourced). Each script runs quillet.exe
# under Wine in fresh directories on the prefix's C: drive.
#
#   e2e_case NAME        a fresh, empty working directory for one case (cd's into it)
#   quillet ARGS...      runs quillet.exe there; sets $rc, and the files out, err
#   expect_eq WHAT GOT WANT / expect_match WHAT TEXT REGEX / fail MESSAGE
#   e2e_done             exits non-zero when any expectation failed
#   e2e_unix_path WINPATH       the prefix's file for a C:\ path
#   e2e_install_program SRC WINPATH
#                        copies the program SRC to WINPATH in the prefix and
#                        gives it and its folders the access lists of an
#                        installed product program; sets $program_trusted to
#                        yes or no, as the agent's own check decides; a
#                        failure ends the test as a failed set-up
# and the set-up steps of steps.sh.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"
: "${QUILLET_EXE:?QUILLET_EXE must name quillet.exe}"
: "${QUILLET_SOURCE_DIR:?QUILLET_SOURCE_DIR must name the source tree}"
export WINEPREFIX=${WINEPREFIX:-$QUILLET_SOURCE_DIR/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The host's own settings never reach the program under test.
unset NVX_URL NVX_KEY NVX_TEST
# The cloud metadata services are never asked for real: by default their
# addresses point at a closed local port (a script may start a stub instead).
export QUILLET_CLOUD_METADATA_URL=${QUILLET_CLOUD_METADATA_URL:-http://127.0.0.1:9}
export QUILLET_GCP_METADATA_URL=${QUILLET_GCP_METADATA_URL:-http://127.0.0.1:9}
e2e_step "the Wine prefix" "$QUILLET_SOURCE_DIR/scripts/wine-prefix.sh"

e2e_tools=${QUILLET_BINARY_DIR:-$QUILLET_SOURCE_DIR/build/windows}/test/tools
e2e_root=$WINEPREFIX/drive_c/quillet-e2e/${QUILLET_E2E_NAME:-$(basename "$0" .sh)}
e2e_failures=0

e2e_case() {
    case_dir=$e2e_root/$1
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    cd "$case_dir" || exit 1
    echo "== $1" >&2
}

quillet() {
    wine "$QUILLET_EXE" "$@" >out 2>err </dev/null
    rc=$?
}

fail() {
    echo "FAIL: $*" >&2
    e2e_failures=$((e2e_failures + 1))
}

expect_eq() {
    if [ "$2" != "$3" ]; then
        fail "$1: got [$2], want [$3]"
    fi
}

expect_match() {
    if ! printf '%s' "$2" | grep -Eq -- "$3"; then
        fail "$1: [$2] does not match /$3/"
    fi
}

e2e_unix_path() {
    local rest=${1#[Cc]:}
    rest=${rest//\\//}
    printf '%s/drive_c%s' "$WINEPREFIX" "$rest"
}

# Wine reports every file as owned by the user running it (or by no one) and
# keeps no access list it is given, so under Wine the check says "no": the
# caller then expects the program not to run.
e2e_install_program() {
    local target
    target=$(e2e_unix_path "$2")
    e2e_step "the folder of $2" mkdir -p "$(dirname "$target")"
    e2e_step "the program $2 copied" cp "$1" "$target"
    e2e_wine_step "the access lists of $2" "$e2e_tools/quillet_trust.exe" protect "$2"
    local verdict try rc
    for try in 1 2; do
        verdict=$(timeout 120 wine "$e2e_tools/quillet_trust.exe" check "$2" </dev/null)
        rc=$?
        [ "$rc" -le 1 ] && break
    done
    case $rc in
        0) program_trusted=yes ;;
        1) program_trusted=no ;;
        *) e2e_setup_failed "the check of $2" "$verdict" ;;
    esac
    echo "$verdict" | tr -d '\r' >&2
}

e2e_done() {
    if [ "$e2e_failures" -ne 0 ]; then
        echo "$e2e_failures expectation(s) failed" >&2
        exit 1
    fi
    echo "all expectations met" >&2
    exit 0
}
