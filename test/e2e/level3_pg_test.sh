#!/usr/bin/env bash
# One third-level pass of quillet.exe under Wine: level data names private
# PostgreSQL 15 servers on 127.0.0.1 (reached through Wine's odbc32, unixODBC
# and psqlODBC registered in a private ODBCSYSINI) and a directory of
# component files (one in cp1252, one with a Cyrillic name). Four database specs, one pass:
#   41  the TLS server, reached by the normal login (the first login's
#       password is wrong); a closed port; the server without TLS with a
#       missing database (every login fails there, TLS refused first);
#   42  the server without TLS, where the normal login may not log in: the
#       superuser connects after the server refuses TLS;
#   43  the same server behind a relay that drops the connection at the
#       first inventory query;
#   44  the server whose TLS takes only TLS 1.0, which the driver no longer
#       offers: the normal login connects after the handshake is refused.
# The resources, resolved configurations and component files that the
# reference server receives must match what the servers hold, as each login
# sees them; the failures leave their texts in the log with every password
# masked, and the pass is still delivered.
#
# The servers are the run's (CTest fixture e2e_pg), shared with the scripts
# beside this one: the login that is barred is a role of this script's own,
# dropped at the end with the probe clients' sessions.
# CTest fixtures: e2e_pg
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup level3_pg
e2e_trust_ca
e2e_start_server tls
e2e_make_agent
e2e_pg_servers

psql_as() {  # port user password sql
    PGPASSWORD=$3 PGSSLMODE=prefer psql -X -h 127.0.0.1 -p "$1" -U "$2" -d postgres -v ON_ERROR_STOP=1 \
        -Atc "$4"
}
# The normal login: a member of the servers' login role (so it may read what
# that role owns), the role and its sessions this script's own.
login=quillet_l3_login
leave_servers() {
    local port
    for port in "$PG_TLS_PORT" "$PG_PLAIN_PORT" "$PG_TLS10_PORT"; do
        psql_as "$port" "$PG_SUPERUSER" "$PG_SUPERPASSWORD" "select pg_terminate_backend(pid, 10000)
            from pg_stat_activity where application_name = 'quillet_probe'" >/dev/null
        psql_as "$port" "$PG_SUPERUSER" "$PG_SUPERPASSWORD" "DROP ROLE IF EXISTS $login" >/dev/null
    done
}
trap 'leave_servers; e2e_cleanup' EXIT
# On the server without TLS only the superuser may log in. (A role without
# the login right would vanish from pg_user.)
for port in "$PG_TLS_PORT" "$PG_PLAIN_PORT" "$PG_TLS10_PORT"; do
    limit=""
    [ "$port" = "$PG_PLAIN_PORT" ] && limit="CONNECTION LIMIT 0"
    e2e_step "the normal login on port $port" psql_as "$port" "$PG_SUPERUSER" "$PG_SUPERPASSWORD" \
        "DROP ROLE IF EXISTS $login; CREATE ROLE $login LOGIN PASSWORD '$PG_PASSWORD' $limit IN ROLE $PG_USER"
done
# Relays in front of both servers (their clients come from 127.0.0.2, an
# address that is not the agent's); the one without TLS breaks the session
# of spec 43 at its first inventory query.
start_relay() {  # name server-port marker
    e2e_step "the folder of the relay $1" mkdir -p "$E2E_DIR/relay-$1"
    "$E2E_PY" "$QUILLET_SOURCE_DIR/test/e2e/pg_drop_proxy.py" "$2" "$3" "$E2E_DIR/relay-$1" \
        127.0.0.2 &
    E2E_PIDS+=($!)
}
start_relay tls "$PG_TLS_PORT" ""
start_relay plain "$PG_PLAIN_PORT" pg_control_system
e2e_wait_file "the relay in front of the server with TLS" "$E2E_DIR/relay-tls/port" 30
e2e_wait_file "the relay in front of the server without TLS" "$E2E_DIR/relay-plain/port" 30
relay_port=$(cat "$E2E_DIR/relay-plain/port")
probe_tls_port=$(cat "$E2E_DIR/relay-tls/port")
# A client of each server, connected to the test database for the whole pass:
# the superuser sees where it comes from, the normal login does not.
for port in "$probe_tls_port" "$relay_port"; do
    PGPASSWORD=$PG_SUPERPASSWORD PGAPPNAME=quillet_probe psql -X -h 127.0.0.1 -p "$port" \
        -U "$PG_SUPERUSER" -d "$PG_DATABASE" -qAtc "select pg_sleep(600)" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
done
probes=0
for _ in $(seq 100); do
    probes=$(psql_as "$PG_PLAIN_PORT" "$PG_SUPERUSER" "$PG_SUPERPASSWORD" \
        "select count(*) from pg_stat_activity where application_name = 'quillet_probe'")
    probes=$((probes + $(psql_as "$PG_TLS_PORT" "$PG_SUPERUSER" "$PG_SUPERPASSWORD" \
        "select count(*) from pg_stat_activity where application_name = 'quillet_probe'")))
    [ "$probes" -ge 2 ] && break
    sleep 0.1
done
[ "$probes" -eq 2 ] || e2e_setup_failed "the probe clients" "$probes connected, want 2"

closed_port=$("$E2E_PY" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
e2e_step "the component folder" mkdir -p "$E2E_DIR/app/conf"
printf 'listen=5432\r\n' >"$E2E_DIR/app/conf/app.conf"
# A file in the ANSI code page (cp1252) and one whose name is Cyrillic.
printf 'name=caf\xe9 na\xefve\r\n' >"$E2E_DIR/app/conf/legacy.conf" &&
    printf 'ключ=значение\r\n' >"$E2E_DIR/app/conf/имя.conf" &&
    printf 'not a match\r\n' >"$E2E_DIR/app/conf/app.txt" ||
    e2e_setup_failed "the component files"
wrong='Wr0ng;secret'
"$E2E_PY" - "$E2E_DIR/level.json" <<PY
import json, sys
conn = lambda port, db: {"address": "127.0.0.1", "port": port, "database": db}
doc = {
    "level_data": {"state": {"level": 3, "discover": {
        "db": [{"type": 3, "appcomp_id": 41, "device_id": 7, "conn_string_data": [
                   [conn($PG_TLS_PORT, "$PG_DATABASE")],
                   [conn($closed_port, "$PG_DATABASE")],
                   [conn($PG_PLAIN_PORT, "no_such_db")]]},
               {"type": 3, "appcomp_id": 42, "conn_string_data": [[conn($PG_PLAIN_PORT, "$PG_DATABASE")]]},
               {"type": 3, "appcomp_id": 43, "conn_string_data": [[conn($relay_port, "$PG_DATABASE")]]},
               {"type": 3, "appcomp_id": 44, "conn_string_data": [[conn($PG_TLS10_PORT, "$PG_DATABASE")]]}],
        "appcomp_cfg": [{"appcomp_id": 41, "directory": r"C:\\quillet-tests\\e2e-level3_pg\\app",
                         "file": "*.conf", "recursion": True}]}}},
    "collect_db_info": True,
    "max_timeout": 10,
    "db_unpwd": [{"un_id": 1, "un": "$login", "pwd": "$wrong"},
                 {"un_id": 2, "un": "$login", "pwd": "$PG_PASSWORD"},
                 {"un_id": 3, "un": "$PG_SUPERUSER", "pwd": "$PG_SUPERPASSWORD"}],
}
json.dump(doc, open(sys.argv[1], "w"))
PY
[ $? -eq 0 ] || e2e_setup_failed "the level data"
e2e_planted "the level data and component files" "$E2E_DIR/level.json" "$E2E_DIR/app/conf/app.conf" \
    "$E2E_DIR/app/conf/legacy.conf" "$E2E_DIR/app/conf/имя.conf" "$E2E_DIR/app/conf/app.txt"

QUILLET_LEVEL_DATA='C:\quillet-tests\e2e-level3_pg\level.json' e2e_agent -debug
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT") $(cat "$E2E_ERR")"

# What each server holds, asked as its superuser.
facts() {  # port
    local q=(psql_as "$1" "$PG_SUPERUSER" "$PG_SUPERPASSWORD")
    "${q[@]}" "select system_identifier from pg_control_system()"
    "${q[@]}" "select datname from pg_database order by datname" | paste -sd,
    "${q[@]}" "select pg_database_size('$PG_DATABASE')"
    "${q[@]}" "select spcname from pg_tablespace order by spcname" | paste -sd,
}
facts "$PG_TLS_PORT" >"$E2E_DIR/facts-tls" && facts "$PG_PLAIN_PORT" >"$E2E_DIR/facts-plain" &&
    facts "$PG_TLS10_PORT" >"$E2E_DIR/facts-tls10" ||
    e2e_setup_failed "what the servers hold, asked as their superuser"
dropped=$(wc -l <"$E2E_DIR/relay-plain/dropped" 2>/dev/null || echo 0)
[ "$dropped" -eq 1 ] || e2e_fail "the relay dropped $dropped connections, want 1"

"$E2E_PY" - "$E2E_DIR" "$PG_DATABASE" "$PG_TABLESPACE" "$relay_port" "$login" "$PG_SUPERUSER" \
    "$wrong" "$PG_PASSWORD" "$PG_SUPERPASSWORD" "$E2E_STATE"/received/* <<'PY' || e2e_fail "third-level records differ"
import glob, json, sys

where, database, tablespace, relay_port, user, superuser = sys.argv[1:7]
secrets, record = sys.argv[7:10], sys.argv[10]
payload = json.load(open(record))["devices"][0]
errors = []
outside = payload.get("resources") or []
resources = [r.get("resource") or {} for r in outside]
instances = [r for r in resources if r.get("vendor_define_type") == "Database Instance"]
resolved = payload.get("resolved_db_configs") or {}


def facts(name):
    ident, dbs, size, spaces = open(f"{where}/facts-{name}").read().split("\n")[:4]
    return "database_instance|" + ident, dbs, size, spaces


def check_instance(label, appcomp, ident, dbs, size, spaces, login, user_id, superuser_view):
    if [r.get("identifier") for r in instances].count(ident) != 1:
        errors.append(f"{label}: instance {ident} not reported once: {[r.get('identifier') for r in instances]}")
        return
    mine = [o for o in outside if (o.get("resource") or {}).get("root_resource_identifier") == ident]
    res = [o["resource"] for o in mine]
    names = sorted(r.get("name") for r in res if r.get("vendor_define_type") == "Database")
    if ",".join(names) != dbs:
        errors.append(f"{label}: databases {names}, the server holds {dbs}")
    db = [o for o in mine if o["resource"].get("name") == database and o["resource"].get("vendor_define_type") == "Database"]
    if not db or str(db[0]["resource"].get("size")) != size:
        errors.append(f"{label}: size of {database}: {db and db[0]['resource'].get('size')}, the server says {size}")
    got_spaces = sorted(r.get("name") for r in res if r.get("vendor_define_type") == "Tablespace")
    if ",".join(got_spaces) != spaces:
        errors.append(f"{label}: tablespaces {got_spaces}, the server holds {spaces}")
    space_ids = [r.get("identifier") for r in res if r.get("name") == tablespace]
    rels = [x.get("identifiers") for o in db for x in o["resource"].get("relations") or []
            if x.get("name") == "db_db_tablespace"]
    if len(space_ids) != 1 or rels != [space_ids]:
        errors.append(f"{label}: tablespace relation of {database}: {rels}, tablespace {space_ids}")
    # Creation dates come from a function only a superuser may call, reading
    # a file of the default tablespace (the test database lies elsewhere).
    dated = [r.get("name") for r in res if r.get("vendor_define_type") == "Database" and r.get("creation_date")]
    if superuser_view and sorted(dated) != [n for n in names if n != database]:
        errors.append(f"{label}: creation dates only for {dated}")
    if not superuser_view and dated:
        errors.append(f"{label}: creation dates for {dated} as a normal login")
    # The probe client: its address is the superuser's to see.
    probes = [c for o in db for c in o.get("connections") or [] if c.get("service_name") == "quillet_probe"]
    if superuser_view:
        logins = [s.get("login_name") for c in probes for s in c.get("sessions") or []]
        if len(probes) != 1 or probes[0].get("ip") != "127.0.0.2" or logins != [superuser]:
            errors.append(f"{label}: probe connection {probes}")
    elif probes:
        errors.append(f"{label}: probe connection seen by the normal login: {probes}")
    entries = (resolved.get(appcomp) or {}).get("config_entries") or []
    if (len(entries) != 1 or entries[0].get("db_user_id") != user_id
            or entries[0].get("db_instance_identifier") != ident
            or f"user={login}  password=<secret>" not in entries[0].get("conn_str", "")):
        errors.append(f"{label}: resolved configurations {resolved.get(appcomp)}")
    return entries


tls, plain, tls10 = facts("tls"), facts("plain"), facts("tls10")
if not resources or resources[0].get("vendor_define_type") != "Database Instance" or len(instances) != 4:
    errors.append(f"instances {[r.get('identifier') for r in instances]}")
check_instance("normal login", "41", *tls, user, 2, False)
entries = check_instance("superuser", "42", *plain, superuser, 3, True)
# The server refused TLS: the connection that was kept names no TLS.
if entries and "sslmode=disable" not in entries[0].get("conn_str", ""):
    errors.append(f"superuser connection string {entries[0].get('conn_str')}")
# The TLS 1.0 server refused the handshake: reached without TLS.
entries = check_instance("TLS 1.0 server", "44", *tls10, user, 2, False)
if entries and "sslmode=disable" not in entries[0].get("conn_str", ""):
    errors.append(f"TLS 1.0 server connection string {entries[0].get('conn_str')}")

# The session broken at the first inventory query: the instance is named by
# its address, nothing else of it is known, and the pass goes on.
broken = f"database_instance|127.0.0.1:{relay_port}"
if [r.get("identifier") for r in instances].count(broken) != 1:
    errors.append(f"no record of the broken session's instance {broken}")
if any(r.get("root_resource_identifier") == broken for r in resources):
    errors.append("records below the broken session's instance")
rb = (resolved.get("43") or {}).get("config_entries") or []
if len(rb) != 1 or rb[0].get("db_user_id") != 3 or rb[0].get("db_instance_identifier") != broken:
    errors.append(f"resolved configurations of the broken session {resolved.get('43')}")

# Each component file as written: ASCII, cp1252 and a Cyrillic name.
cfgs = payload.get("appcomp_cfgs") or []
files = {k.rsplit("\\", 1)[-1]: v for c in cfgs for k, v in (c.get("text_config_files") or {}).items()}
want_files = {"app.conf": "listen=5432", "legacy.conf": "name=café naïve", "имя.conf": "ключ=значение"}
if len(cfgs) != 1 or cfgs[0].get("appcomp_id") != 41 or files != want_files:
    errors.append(f"component files {cfgs}")
scores = payload["target"].get("discovery_scores") or {}
if scores.get("database.discovery") != "partial":
    errors.append(f"database.discovery score {scores.get('database.discovery')}")
if payload["target"].get("level") != 3:
    errors.append(f"target level {payload['target'].get('level')}")

log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
wanted = {
    "the failed groups": "ODBCDriver errors",
    "the wrong password": "password authentication failed",
    "the barred login": f'too many connections for role "{user}"',
    "TLS required by a server without TLS": "SSL is not enabled on the server",
    "the masked connection string": "password=<secret>",
    "the connection made without TLS": "without encryption",
    "the broken session": "Failed to get system identifier size:",
    "the queries after the break": "Scan failed:",
}
for what, text in wanted.items():
    if text not in log:
        errors.append(f"no log text for {what}: {text!r}")
# Component files may hold passwords: the command log gives their size, not
# their text.
exec_lines = [l for l in log.split("\n[") if "exec_log" in l and "app.conf" in l and "type" in l]
if not exec_lines or any("listen=5432" in l or "bytes of configuration text>" not in l
                         for l in exec_lines):
    errors.append(f"the command log of the component file: {exec_lines}")
for secret in secrets:
    if secret in log or secret in json.dumps(payload):
        errors.append("a password in clear")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
