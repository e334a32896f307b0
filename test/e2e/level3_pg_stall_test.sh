#!/usr/bin/env bash
# One third-level pass of quillet.exe under Wine against PostgreSQL servers
# that stop answering after the login: relays in front of the private server
# without TLS (test/db/pg_cluster.sh) stall every session at a chosen text.
#   51  at the driver's own first statement after the login (SET DateStyle),
#       inside the connect;
#   52  at the agent's test query (SELECT 1);
#   53  at the first database size, in the middle of the inventory.
# Each stalled call must end by the limit (max_timeout) and the grace after
# its cancel, and the pass must go on and be delivered: the stalled query
# scored as failed, the instance of spec 53 with what was read before.
#
# The servers are the run's (CTest fixture e2e_pg), shared with the scripts
# beside this one: the relays are this script's own, and the stalled
# sessions end with them.
# CTest fixtures: e2e_pg
source "$(dirname "$0")/refserver_lib.sh"

limit=5  # max_timeout of the task
grace=5  # how long a cancelled call may take to come back

e2e_setup level3_pg_stall
e2e_trust_ca
e2e_start_server tls
e2e_make_agent
e2e_pg_servers

start_relay() {  # name marker
    e2e_step "the folder of the relay $1" mkdir -p "$E2E_DIR/relay-$1"
    "$E2E_PY" "$QUILLET_SOURCE_DIR/test/e2e/pg_drop_proxy.py" --stall "$PG_PLAIN_PORT" "$2" \
        "$E2E_DIR/relay-$1" &
    E2E_PIDS+=($!)
}
start_relay connect "SET DateStyle"
start_relay test "SELECT 1"
start_relay size "pg_database_size"
for relay in connect test size; do
    e2e_wait_file "the relay that stalls at the $relay" "$E2E_DIR/relay-$relay/port" 30
done
connect_port=$(cat "$E2E_DIR/relay-connect/port")
test_port=$(cat "$E2E_DIR/relay-test/port")
size_port=$(cat "$E2E_DIR/relay-size/port")
# The relays pass everything else on: a session through one of them works.
e2e_step "a session through the relay" env PGPASSWORD="$PG_SUPERPASSWORD" psql -X -h 127.0.0.1 \
    -p "$size_port" -U "$PG_SUPERUSER" -d "$PG_DATABASE" -Atc "select 1"
rm -f "$E2E_DIR/relay-size/events"

"$E2E_PY" - "$E2E_DIR/level.json" <<PY
import json, sys
conn = lambda port: [[{"address": "127.0.0.1", "port": port, "database": "$PG_DATABASE"}]]
doc = {
    "level_data": {"state": {"level": 3, "discover": {"db": [
        {"type": 3, "appcomp_id": 51, "conn_string_data": conn($connect_port)},
        {"type": 3, "appcomp_id": 52, "conn_string_data": conn($test_port)},
        {"type": 3, "appcomp_id": 53, "conn_string_data": conn($size_port)}]}}},
    "collect_db_info": True,
    "max_timeout": $limit,
    "db_unpwd": [{"un_id": 3, "un": "$PG_SUPERUSER", "pwd": "$PG_SUPERPASSWORD"}],
}
json.dump(doc, open(sys.argv[1], "w"))
PY
[ $? -eq 0 ] || e2e_setup_failed "the level data"
e2e_planted "the level data" "$E2E_DIR/level.json"

# Bounded: a pass held by a stalled server is killed (e2e_agent) and fails.
QUILLET_LEVEL_DATA='C:\quillet-tests\e2e-level3_pg_stall\level.json' e2e_agent -debug
# The threads of the given-up sessions are still inside the driver when the
# pass ends; the process ends all the same, by itself.
[ "$E2E_RC" -eq 0 ] || e2e_fail "the agent did not end by itself (exit $E2E_RC)"
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT") $(cat "$E2E_ERR")"

system_id=$(PGPASSWORD=$PG_SUPERPASSWORD psql -h 127.0.0.1 -p "$PG_PLAIN_PORT" \
    -U "$PG_SUPERUSER" -d postgres -Atc "select system_identifier from pg_control_system()") ||
    e2e_fail "the server could not be asked"

record=$(ls "$E2E_STATE"/received/* 2>/dev/null | tail -n 1)
[ -n "$record" ] || { e2e_fail "the server received nothing"; e2e_finish; }
"$E2E_PY" - "$E2E_DIR" "$limit" "$grace" "$system_id" "$PG_SUPERPASSWORD" "$record" \
    "$connect_port" "$test_port" "$size_port" <<'PY' || e2e_fail "the stalled sessions were not bounded"
import datetime, glob, json, os, re, sys

where, limit, grace, system_id, secret, record = sys.argv[1:7]
ports = dict(zip(("connect", "test", "size"), sys.argv[7:10]))
limit, grace = int(limit), int(grace)
errors = []
log = "".join(open(f, errors="replace").read() for f in sorted(glob.glob(f"{where}/quillet*.log")))

events = []  # (time, relay, what), as the relays saw them
for relay in ports:
    path = f"{where}/relay-{relay}/events"
    for line in open(path).read().split("\n") if os.path.exists(path) else []:
        if line:
            when, what = line.split()
            events.append((float(when), relay, what))
events.sort()

# What the agent did, in its own order and by its own clock (its log's stamps
# are whole seconds, cut): the start of each session after its refused TLS
# try ("session", port), the end of a spec's tries, the given-up size query,
# the start of the delivery.
marks = []  # (kind, port or None, latest time the line can have been written)
for stamp, text in re.findall(r"^\[\w+\] (\S+) \S+: (.*)$", log, re.M):
    kind = None
    session = re.match(r"connecting to 127\.0\.0\.1:(\d+) without encryption", text)
    if session:
        kind = ("session", session.group(1))
    elif text.startswith("ODBCDriver errors"):
        kind = ("tries ended", None)
    elif text.startswith("Failed to get database size:"):
        kind = ("size given up", None)
    elif text.startswith("API Request url:"):
        kind = ("delivery", None)
    if kind:
        written = datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00")).timestamp()
        marks.append((kind[0], kind[1], written + 1))


def count(relay, what):
    return sum(1 for e in events if e[1] == relay and e[2] == what)


# Every session stalls: the connector's first try and its two alternate
# databases, each reached again after the one before was given up; the size
# query stalls once, in the one session that passed its test query.
for relay, want in (("connect", 3), ("test", 3), ("size", 1)):
    if count(relay, "stalled") != want:
        errors.append(f"{relay}: {count(relay, 'stalled')} stalls, want {want}")
    sessions = [i for i, m in enumerate(marks) if m[:2] == ("session", ports[relay])]
    if len(sessions) != want:
        errors.append(f"{relay}: the agent's log starts {len(sessions)} sessions, want {want}")
# A statement is cancelled at its limit; inside the connect there is none.
for relay in ports:
    stalls = [e[0] for e in events if e[1] == relay and e[2] == "stalled"]
    sessions = [i for i, m in enumerate(marks) if m[:2] == ("session", ports[relay])]
    for n, when in enumerate(stalls):
        cancels = [e[0] - when for e in events if e[1] == relay and e[2] == "cancel" and e[0] > when]
        if relay == "connect":
            if cancels:
                errors.append(f"connect: a cancel request {cancels[0]:.1f} s after the stall")
        elif not cancels or not limit - 1 <= cancels[0] <= limit + 2:
            errors.append(f"{relay}: no cancel at the limit after the stall at {when:.1f}: {cancels}")
        # The pass goes on by the limit and the grace after the stalled call
        # began: the next thing the agent does comes no later. It is seen
        # twice, each time at the latest: in the agent's log (the next
        # session, the end of that database spec's tries or the given-up size query),
        # and as the relays' next connection, which a busy machine may hold
        # up (Wine's sockets, the relay's own turn) after the agent moved on.
        seen = []
        if n < len(sessions) and sessions[n] + 1 < len(marks):
            seen.append(marks[sessions[n] + 1][2])
        seen += [e[0] for e in events if e[0] > when and e[2] != "cancel"][:1]
        if not seen:
            errors.append(f"{relay}: nothing of the agent after the stall at {when:.1f}")
        elif min(seen) - when > limit + grace + 4:
            errors.append(f"{relay}: the pass moved on {min(seen) - when:.1f} s after the stall")
# After the last stall the delivery starts soon: the queries left fail
# without asking the server, then the report is made.
size_stalls = [e[0] for e in events if e[1] == "size" and e[2] == "stalled"]
delivery = [m[2] for m in marks if m[0] == "delivery"]
if not delivery:
    errors.append("no delivery in the agent's log")
elif size_stalls and delivery[-1] - size_stalls[-1] > limit + grace + 15:
    errors.append(f"the delivery started {delivery[-1] - size_stalls[-1]:.1f} s after the last stall")

payload = json.load(open(record))["devices"][0]
resources = [r.get("resource") or {} for r in payload.get("resources") or []]
ident = "database_instance|" + system_id
instances = [r.get("identifier") for r in resources if r.get("vendor_define_type") == "Database Instance"]
if instances != [ident]:
    errors.append(f"instances {instances}, want the one of spec 53 named by its identifier")
below = [r for r in resources if r.get("root_resource_identifier") == ident]
dbs = [r.get("name") for r in below if r.get("vendor_define_type") == "Database"]
if len(dbs) != 1:
    errors.append(f"databases read before the stall: {dbs}, want the first one")
if any(r.get("size") for r in below):
    errors.append("a size from the stalled query")
scores = payload["target"].get("discovery_scores") or {}
for key, want in (("database.sizes", "failed"), ("database.discovery", "partial"),
                  ("database.instance_version", "ok")):
    if scores.get(key) != want:
        errors.append(f"{key} score {scores.get(key)}, want {want}")
resolved = payload.get("resolved_db_configs") or {}
if sorted(resolved) != ["53"]:
    errors.append(f"resolved configurations for {sorted(resolved)}")

given_up = f"timeout: the database server did not answer within {limit} s; the connection is given up"
for what, text in {"the given-up connections": given_up,
                   "the failed groups": "ODBCDriver errors",
                   "the stalled size query": "Failed to get database size: " + given_up,
                   "the queries after it": "the connection to the database server was given up"}.items():
    if text not in log:
        errors.append(f"no log text for {what}: {text!r}")
if secret in log or secret in json.dumps(payload):
    errors.append("a password in clear")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
