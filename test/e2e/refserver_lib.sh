#!/usr/bin/env bash
# Shared steps of the end-to-end tests that run quillet.exe under Wine against
# the reference server (test/refserver). Source it; it defines:
#   e2e_setup NAME        scratch directory, keys, the agent copy ($E2E_EXE)
#   e2e_trust_ca          lets the prefix trust the test CA: the one of the
#                         whole run when CTest installed it (QUILLET_E2E_PKI,
#                         see ca_fixture.sh), else one of this script's own
#                         (removed on exit)
#   e2e_start_server MODE start the server: tls (trusted), untrusted or http;
#                         sets $E2E_URL and $E2E_STATE
#   e2e_pg_servers        the private PostgreSQL servers: those of the whole
#                         run when CTest started them (QUILLET_E2E_PG, see
#                         test/db/pg_fixture.sh: leave them as found), else
#                         servers of this script's own (stopped on exit);
#                         sources their env file (PG_TLS_PORT, PG_PLAIN_PORT,
#                         PG_TLS10_PORT, PG_USER, ..., ODBCSYSINI exported for
#                         Wine's odbc32)
#   e2e_control JSON      behaviour of the running server
#   e2e_agent ARGS...     runs the agent copy; stdout in $E2E_OUT, stderr in $E2E_ERR
#   e2e_fail MESSAGE      reports and ends the test
# and the set-up steps of steps.sh.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"
E2E_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_BUILD=${QUILLET_BUILD_DIR:-${QUILLET_BINARY_DIR:-${1:-$E2E_TOP/build/windows}}}
E2E_PY=/usr/bin/python3
export WINEPREFIX=${WINEPREFIX:-$E2E_TOP/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# The cloud metadata services are never asked for real: by default their
# addresses point at a closed local port (a script may start a stub instead).
export QUILLET_CLOUD_METADATA_URL=${QUILLET_CLOUD_METADATA_URL:-http://127.0.0.1:9}
export QUILLET_GCP_METADATA_URL=${QUILLET_GCP_METADATA_URL:-http://127.0.0.1:9}
E2E_PIDS=()
E2E_CA_FILE=""
E2E_PG_OWN=""
E2E_FAILED=0

e2e_cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$E2E_BUILD/CMakeCache.txt"
}

e2e_cleanup() {
    for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    [ -z "$E2E_PG_OWN" ] || bash "$E2E_TOP/test/db/pg_cluster.sh" stop "$E2E_PG_OWN"
    if [ -n "$E2E_CA_FILE" ]; then
        rm -f "$E2E_CA_FILE"
        (flock 9; update-ca-certificates >/dev/null 2>&1) 9>/tmp/quillet-ca.lock
    fi
    return 0
}
trap e2e_cleanup EXIT

e2e_fail() {
    echo "FAIL: $*" >&2
    E2E_FAILED=1
}

e2e_setup() {
    local name=$1
    E2E_AGENT=${QUILLET_EXE:-$E2E_BUILD/cmd/quillet/quillet.exe}
    [ -f "$E2E_AGENT" ] || e2e_setup_failed "the agent" "no $E2E_AGENT"
    e2e_step "the Wine prefix" "$E2E_TOP/scripts/wine-prefix.sh"
    E2E_DIR=$WINEPREFIX/drive_c/quillet-tests/e2e-$name
    rm -rf "$E2E_DIR"
    e2e_step "the scratch directory" mkdir -p "$E2E_DIR"
    if [ -n "${QUILLET_E2E_PKI:-}" ]; then
        # The keys of the whole run, whose CA the host already trusts.
        e2e_step "the run's test keys" cp -r "$QUILLET_E2E_PKI" "$E2E_DIR/pki"
    else
        e2e_step "the scratch directory" mkdir -p "$E2E_DIR/pki"
        e2e_step "the test keys" "$E2E_PY" "$E2E_TOP/test/refserver/make_test_pki.py" "$E2E_DIR/pki"
    fi
    e2e_planted "the test keys" "$E2E_DIR"/pki/{ca,tls_cert,tls_key,server_key,server_pub}.pem
    E2E_TOKEN=$(e2e_cache_value QUILLET_AGENT_TOKEN)
    E2E_CONFIG_KEY=$(e2e_cache_value QUILLET_CONFIG_KEY)
    E2E_VERSION=$(e2e_cache_value QUILLET_VERSION)
    E2E_EXE=$E2E_DIR/quillet.exe
}

e2e_trust_ca() {
    if [ -n "${QUILLET_E2E_PKI:-}" ]; then
        e2e_step "the run's test CA installed" bash "$E2E_TOP/test/e2e/ca_fixture.sh" check "$QUILLET_E2E_PKI"
        return 0
    fi
    E2E_CA_FILE=/usr/local/share/ca-certificates/quillet-test-$$.crt
    e2e_step "the test CA copied to the trust store" cp "$E2E_DIR/pki/ca.pem" "$E2E_CA_FILE"
    e2e_step "update-ca-certificates" \
        bash -c '(flock 9 && update-ca-certificates) 9>/tmp/quillet-ca.lock'
}

e2e_pg_servers() {
    if [ -n "${QUILLET_E2E_PG:-}" ]; then
        E2E_PG_DIR=$QUILLET_E2E_PG
        [ -s "$E2E_PG_DIR/env" ] || e2e_setup_failed "the run's PostgreSQL servers" \
            "no $E2E_PG_DIR/env: does the script name them in a line \"# CTest fixtures: e2e_pg\"?"
        e2e_step "the run's PostgreSQL servers answer" \
            bash "$E2E_TOP/test/db/pg_fixture.sh" check "$E2E_PG_DIR"
    else
        E2E_PG_DIR=$(mktemp -d /tmp/quillet-e2e-pg.XXXXXX) ||
            e2e_setup_failed "the PostgreSQL servers' folder"
        E2E_PG_OWN=$E2E_PG_DIR
        e2e_step "the PostgreSQL test servers" bash "$E2E_TOP/test/db/pg_cluster.sh" start "$E2E_PG_DIR" $$
    fi
    # shellcheck disable=SC1091
    source "$E2E_PG_DIR/env" || e2e_setup_failed "the PostgreSQL servers' settings" "$E2E_PG_DIR/env"
    export ODBCSYSINI
}

e2e_start_server() {
    local mode=$1 tls=()
    E2E_STATE=$E2E_DIR/server-$mode-$RANDOM
    mkdir -p "$E2E_STATE"
    case $mode in
        tls) tls=(--tls-cert "$E2E_DIR/pki/tls_cert.pem" --tls-key "$E2E_DIR/pki/tls_key.pem") ;;
        untrusted) tls=(--tls-cert "$E2E_DIR/pki/untrusted_cert.pem"
                        --tls-key "$E2E_DIR/pki/untrusted_key.pem") ;;
        http) ;;
    esac
    "$E2E_PY" "$E2E_TOP/test/refserver/refserver.py" --state "$E2E_STATE" \
        --private-key "$E2E_DIR/pki/server_key.pem" --token "$E2E_TOKEN" "${tls[@]}" \
        2>"$E2E_STATE/server.log" &
    E2E_PIDS+=($!)
    for _ in $(seq 300); do [ -s "$E2E_STATE/port" ] && break; sleep 0.1; done
    [ -s "$E2E_STATE/port" ] ||
        e2e_setup_failed "the reference server ($mode)" "$(cat "$E2E_STATE/server.log" 2>/dev/null)"
    local scheme=https
    [ "$mode" = http ] && scheme=http
    E2E_URL=$scheme://localhost:$(cat "$E2E_STATE/port")
}

e2e_control() {
    printf '%s' "$1" >"$E2E_STATE/control.json"
}

# The agent copy with a configuration block for url (default $E2E_URL).
e2e_make_agent() {
    local url=${1:-$E2E_URL} platform=${2:-windows_64_win7+}
    e2e_step "the agent copy" cp "$E2E_AGENT" "$E2E_EXE.plain"
    e2e_step "the agent's configuration block" \
        "$E2E_PY" "$E2E_TOP/test/refserver/quillet_config.py" append --exe "$E2E_EXE.plain" \
        --out "$E2E_EXE" --url "$url" --key-file "$E2E_DIR/pki/server_pub.pem" \
        --platform "$platform"
}

e2e_agent() {
    E2E_OUT=$E2E_DIR/out.txt
    E2E_ERR=$E2E_DIR/err.txt
    (cd "$E2E_DIR" && timeout 300 wine "$E2E_EXE" "$@" >"$E2E_OUT" 2>"$E2E_ERR")
    E2E_RC=$?
    tr -d '\r' <"$E2E_OUT" >"$E2E_OUT.unix" && mv "$E2E_OUT.unix" "$E2E_OUT"
}

e2e_count() {
    find "$E2E_STATE/$1" -type f 2>/dev/null | wc -l
}

e2e_finish() {
    if [ "$E2E_FAILED" -ne 0 ]; then
        echo "--- agent log" >&2
        tail -n 40 "$E2E_DIR"/quillet*.log >&2 2>/dev/null
        echo "--- server log" >&2
        tail -n 40 "$E2E_STATE/server.log" >&2 2>/dev/null
        exit 1
    fi
    echo "PASS"
    exit 0
}
