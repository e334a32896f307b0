#!/usr/bin/env bash
# The PostgreSQL servers that one CTest run shares (pg_fixture.sh): started
# by CTest as a fixture, they end when CTest is killed in the middle of the
# run, and not with a killed run that used the same folder before; a stop
# finds what a test left changed (a role, a table, a session), names it and
# fails, and stops the servers all the same.
set -u
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/pg_fixture.sh
work=$(mktemp -d /tmp/quillet-pg-fixture.XXXXXX) && chmod 755 "$work" || exit 2  # the servers run as postgres
pids=()
failures=0

cleanup() {
    local p d
    for p in "${pids[@]}"; do { kill -KILL "$p" && wait "$p"; } 2>/dev/null; done
    for d in "$work"/run "$work"/servers; do [ -d "$d" ] && bash "$here/pg_cluster.sh" stop "$d" >/dev/null 2>&1; done
    rm -rf "$work"
}
trap cleanup EXIT

setup_failed() {
    echo "set-up failed: $1" >&2
    [ $# -gt 1 ] && printf '%s\n' "$2" | tail -n 20 >&2
    exit 2
}

fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}

# Waits up to 30 seconds for no process to hold the text in its command line
# (a server names its data folder) and for the folder to be gone.
gone_within() {
    for _ in $(seq 60); do
        [ "$(pgrep -f -- "$1/" | wc -l)" -eq 0 ] && [ ! -e "$1" ] && return 0
        sleep 0.5
    done
    return 1
}

# A run of CTest whose fixture starts the servers in $work/run before a test
# that holds the run open; CTest killed while that test runs.
run=$work/run
mkdir -p "$work/ctest" || setup_failed "the CTest folder"
cat >"$work/ctest/CTestTestfile.cmake" <<CMAKE
add_test(pg_start bash "$fixture" start "$run")
set_tests_properties(pg_start PROPERTIES FIXTURES_SETUP pg TIMEOUT 300)
add_test(hold bash -c "echo \$\$ >'$work/hold'; exec sleep 600")
set_tests_properties(hold PROPERTIES FIXTURES_REQUIRED pg TIMEOUT 900)
add_test(pg_stop bash "$fixture" stop "$run")
set_tests_properties(pg_stop PROPERTIES FIXTURES_CLEANUP pg TIMEOUT 300)
CMAKE
(cd "$work/ctest" && exec ctest --output-on-failure >"$work/ctest.log" 2>&1) &
ctest_pid=$!
pids+=("$ctest_pid")
for _ in $(seq 1200); do
    [ -s "$work/hold" ] && break
    kill -0 "$ctest_pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/hold" ] || setup_failed "the fixture under CTest" "$(cat "$work/ctest.log")"
pids+=("$(cat "$work/hold")")
[ -s "$run/env" ] && [ "$(pgrep -f -- "-D $run/" | wc -l)" -eq 3 ] ||
    setup_failed "three servers of the CTest run" "$(cat "$work/ctest.log")"
# They belong to CTest, not to the fixture's own process, which has ended:
# a watcher's poll later they still run.
sleep 3
[ "$(pgrep -f -- "-D $run/" | wc -l)" -eq 3 ] || fail "the servers ended before the CTest run"
{ kill -KILL "$ctest_pid" && wait "$ctest_pid"; } 2>/dev/null
gone_within "$run" || fail "the servers of a killed CTest run are still there: $(pgrep -af -- "$run/" | tr '\n' ';')"

# The next run in the same folder at once, while the killed run's watcher
# has not yet looked again (held stopped here until the new run has started):
# the new servers stay.
servers=$work/servers
sleep 900 &
pids+=($!)
bash "$fixture" start "$servers" $! >"$work/start.log" 2>&1 || setup_failed "the servers" "$(cat "$work/start.log")"
old_watcher=$(cat "$servers/watcher") && kill -STOP "$old_watcher" || setup_failed "the watcher held"
pids+=("$old_watcher")
{ kill -KILL "$!" && wait "$!"; } 2>/dev/null
sleep 900 &
pids+=($!)
if ! bash "$fixture" start "$servers" $! >"$work/start.log" 2>&1; then
    echo "FAIL: the next run in the folder of a killed one did not start: $(tail -n 5 "$work/start.log")" >&2
    exit 1
fi
kill -CONT "$old_watcher" 2>/dev/null
sleep 3
if [ "$(pgrep -f -- "-D $servers/" | wc -l)" -ne 3 ] || [ ! -s "$servers/env" ]; then
    echo "FAIL: the servers of the next run in the folder of a killed one were stopped" >&2
    exit 1
fi

# Servers of a living owner: what a test leaves changed is found.
bash "$fixture" check "$servers" || fail "the new servers do not answer"
QUILLET_PG_SESSION_WAIT=1 bash "$fixture" verify "$servers" 2>"$work/verify" ||
    fail "the new servers are not as found: $(cat "$work/verify")"
# shellcheck disable=SC1091
source "$servers/env" || setup_failed "the servers' settings"
as_superuser() {  # port database sql
    PGPASSWORD=$PG_SUPERPASSWORD psql -X -h 127.0.0.1 -p "$1" -U "$PG_SUPERUSER" -d "$2" \
        -v ON_ERROR_STOP=1 -qAtc "$3" >/dev/null
}
# expect_found WHAT WANT-TEXT...: verify fails and names each text.
expect_found() {
    local what=$1 text
    shift
    if QUILLET_PG_SESSION_WAIT=1 bash "$fixture" verify "$servers" 2>"$work/verify"; then
        fail "$what: not found"
        return
    fi
    for text in "$@"; do
        grep -qF -- "$text" "$work/verify" || fail "$what: no \"$text\" in: $(cat "$work/verify")"
    done
}
as_superuser "$PG_PLAIN_PORT" postgres "ALTER ROLE $PG_USER CONNECTION LIMIT 0" || setup_failed "a role changed"
expect_found "a role changed" "+ plain role|$PG_USER|" "- plain role|$PG_USER|"
as_superuser "$PG_PLAIN_PORT" postgres "ALTER ROLE $PG_USER CONNECTION LIMIT -1" || setup_failed "the role restored"
as_superuser "$PG_TLS_PORT" "$PG_DATABASE" "CREATE TABLE left_behind (n int)" || setup_failed "a table made"
expect_found "a table left" "+ tls relation|$PG_DATABASE|public|left_behind|r"
as_superuser "$PG_TLS_PORT" "$PG_DATABASE" "DROP TABLE left_behind" || setup_failed "the table dropped"
QUILLET_PG_SESSION_WAIT=1 bash "$fixture" verify "$servers" 2>"$work/verify" ||
    fail "the servers after the changes were undone: $(cat "$work/verify")"
PGPASSWORD=$PG_SUPERPASSWORD PGAPPNAME=left_open psql -X -h 127.0.0.1 -p "$PG_TLS10_PORT" -U "$PG_SUPERUSER" \
    -d postgres -qAtc "select pg_sleep(600)" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    PGPASSWORD=$PG_SUPERPASSWORD psql -X -h 127.0.0.1 -p "$PG_TLS10_PORT" -U "$PG_SUPERUSER" -d postgres \
        -qAtc "select 1 from pg_stat_activity where application_name = 'left_open'" | grep -q 1 && break
    sleep 0.1
done
expect_found "a session left open" "left_open"
as_superuser "$PG_TLS10_PORT" postgres "CREATE ROLE left_role" || setup_failed "a role made"
# A stop that finds a change fails, and stops the servers all the same.
if QUILLET_PG_SESSION_WAIT=1 bash "$fixture" stop "$servers" 2>"$work/stop"; then
    fail "a stop with a role left behind passed"
fi
grep -qF "+ tls10 role|left_role|" "$work/stop" || fail "the stop did not name the role left: $(cat "$work/stop")"
gone_within "$servers" || fail "servers of $servers after its stop: $(pgrep -af -- "$servers/" | tr '\n' ';')"

if [ "$failures" -ne 0 ]; then
    echo "$failures expectation(s) failed" >&2
    exit 1
fi
echo "all expectations met" >&2
