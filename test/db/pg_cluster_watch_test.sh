#!/usr/bin/env bash
# The private PostgreSQL servers of pg_cluster.sh end with the process they
# belong to: killed outright, as CTest ends a test at its time limit, its
# servers are stopped and their folder removed; stopped by their owner, they
# leave no watcher behind.
set -u
script=$(cd "$(dirname "$0")" && pwd)/pg_cluster.sh
dirs=()
owners=()
failures=0

cleanup() {
    local d p
    for p in "${owners[@]}"; do kill -KILL "$p" 2>/dev/null; done
    for d in "${dirs[@]}"; do [ -d "$d" ] && "$script" stop "$d" >/dev/null 2>&1; done
}
trap cleanup EXIT

setup_failed() {
    echo "set-up failed: $1" >&2
    exit 2
}

fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}

# The number of processes whose command line holds the text.
running() {
    pgrep -f -- "$1" | wc -l
}

# Waits up to 30 seconds for no process to hold the text in its command line
# (a server names its data folder); true when none does.
none_within() {
    for _ in $(seq 60); do
        [ "$(running "$1")" -eq 0 ] && return 0
        sleep 0.5
    done
    return 1
}

# A stand-in for a test program, owner, and the servers started for it in
# dir.
start_for_owner() {
    dir=$(mktemp -d /tmp/quillet-pg-watch.XXXXXX) || setup_failed "a scratch folder"
    dirs+=("$dir")
    sleep 600 &
    owner=$!
    owners+=("$owner")
    "$script" start "$dir" "$owner" >&2 || setup_failed "the servers of $dir"
    [ "$(running "-D $dir/")" -eq 3 ] || setup_failed "three servers running in $dir"
}

# The owner killed: nothing of its servers is left.
start_for_owner
kill -KILL "$owner"
wait "$owner" 2>/dev/null
if ! none_within "$dir/"; then
    fail "servers of a killed owner still run: $(pgrep -af -- "$dir/" | tr '\n' ';')"
fi
for _ in $(seq 20); do
    [ -d "$dir" ] || break
    sleep 0.5
done
[ -d "$dir" ] && fail "the folder $dir of a killed owner is still there"

# Stopped by its living owner: the watcher ends too.
start_for_owner
watcher=$(cat "$dir/watcher" 2>/dev/null)
if [ -z "$watcher" ] || ! kill -0 "$watcher" 2>/dev/null; then
    fail "no watcher of $dir"
    watcher=
fi
"$script" stop "$dir" || fail "the stop of $dir"
none_within "$dir/" || fail "servers of $dir after its stop: $(pgrep -af -- "$dir/" | tr '\n' ';')"
if [ -n "$watcher" ]; then
    for _ in $(seq 20); do
        kill -0 "$watcher" 2>/dev/null || break
        sleep 0.5
    done
    kill -0 "$watcher" 2>/dev/null && fail "the watcher of $dir outlived the stop"
fi
[ -d "$dir" ] && fail "the folder $dir is still there after its stop"

if [ "$failures" -ne 0 ]; then
    echo "$failures expectation(s) failed" >&2
    exit 1
fi
echo "all expectations met" >&2
