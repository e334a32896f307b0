# Set-up steps of the end-to-end scripts (sourced by lib.sh and
# refserver_lib.sh). A step that does not work ends the test at once as
# "set-up failed: <step>", with what the step printed, so that a broken
# set-up is never taken for a fault of the agent.
#
#   e2e_step STEP CMD...        runs CMD (its output kept for the message)
#   e2e_wine_step STEP ARGS...  runs "wine ARGS..." (bounded in time, in the
#                               scratch directory when there is one), once
#                               more when it fails: Wine's programs (reg, sc,
#                               wmic) can fail or hang while the machine is busy
#   e2e_setup_wine ARGS...      e2e_wine_step named by its command line
#                               ("wine reg add ...")
#   e2e_wine_to STEP FILE ARGS...  the same for a Wine program whose standard
#                               output (written to FILE) is the step's answer:
#                               an empty answer counts as a failure too
#   e2e_planted STEP FILE...    checks that each file exists and is not empty
#   e2e_wait_file STEP FILE [SECONDS [LOG]]  waits (10 s by default) for a
#                               file that a started server writes when it is
#                               ready; the server's LOG goes with a failure
#   e2e_setup_failed STEP [DETAIL...]  ends the test as a failed set-up
[ -n "${E2E_STEPS_LOADED:-}" ] && return 0
E2E_STEPS_LOADED=1

e2e_setup_failed() {
    local step=$1
    shift
    echo "set-up failed: $step" >&2
    if [ $# -gt 0 ]; then
        printf '  %s\n' "$1" >&2
        shift
    fi
    [ $# -gt 0 ] && printf '%s\n' "$@" | tail -n 20 >&2
    exit 1
}

e2e_step() {
    local step=$1 out
    shift
    out=$("$@" 2>&1 </dev/null) || e2e_setup_failed "$step" "$*" "$out"
    return 0
}

# One run of a Wine program, at most 120 s, in the scratch directory; its
# standard output to $1, its diagnostics to $e2e_wine_err.
e2e_wine_once() {
    local to=$1
    shift
    (cd "${E2E_DIR:-${case_dir:-.}}" && timeout 120 wine "$@" >"$to" 2>"$e2e_wine_err" </dev/null)
}

e2e_wine_step() {
    local step=$1 out
    shift
    out=$(mktemp) && e2e_wine_err=$(mktemp) || e2e_setup_failed "$step" "no temporary file"
    if ! e2e_wine_once "$out" "$@"; then
        # A service that the first try created before it failed is made anew.
        if [ "${1,,}" = sc ] && [ "${2,,}" = create ]; then
            e2e_wine_once /dev/null sc delete "$3"
        fi
        sleep 1
        if ! e2e_wine_once "$out" "$@"; then
            local said
            said=$(cat "$out" "$e2e_wine_err" | tr -d '\0')
            rm -f "$out" "$e2e_wine_err"
            e2e_setup_failed "$step" "wine $* (tried twice)" "$said"
        fi
    fi
    rm -f "$out" "$e2e_wine_err"
}

e2e_setup_wine() {
    e2e_wine_step "wine $*" "$@"
}

e2e_wine_to() {
    local step=$1 to=$2 try
    shift 2
    e2e_wine_err=$(mktemp) || e2e_setup_failed "$step" "no temporary file"
    for try in 1 2; do
        if e2e_wine_once "$to" "$@" && [ -n "$(tr -d '[:space:]\0\376\377' <"$to")" ]; then
            rm -f "$e2e_wine_err"
            return 0
        fi
        sleep 1
    done
    local said
    said=$(tr -d '\0' <"$e2e_wine_err")
    rm -f "$e2e_wine_err"
    e2e_setup_failed "$step" "wine $* (tried twice, no answer)" "$said"
}

e2e_planted() {
    local step=$1 file
    shift
    for file in "$@"; do
        [ -s "$file" ] || e2e_setup_failed "$step" "missing or empty: $file"
    done
}

e2e_wait_file() {
    local step=$1 file=$2 seconds=${3:-10} log=${4:-} _
    for _ in $(seq $((seconds * 10))); do
        [ -s "$file" ] && return 0
        sleep 0.1
    done
    e2e_setup_failed "$step" "no $file after $seconds s" "$([ -n "$log" ] && cat "$log" 2>/dev/null)"
}
