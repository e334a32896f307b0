#!/usr/bin/env bash
# One third-level pass of quillet.exe under Wine: level data names private
# PostgreSQL 15 servers on 127.0.0.1 (reached through Wine's odbc32, unixODBC
# and psqlODBC registered in a private ODBCSYSINI) and a directory of
# component files. The resources, resolved configurations and component files
# that the reference server receives must match what the servers hold; the
# groups that cannot connect (closed port, wrong password for a missing
# database) leave their errors in the log with the passwords masked, and the
# pass is still delivered.
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup level3_pg
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

pg_dir=$(mktemp -d /tmp/quillet-e2e-pg.XXXXXX)
pg_script=$QUILLET_SOURCE_DIR/test/db/pg_cluster.sh
trap '"$pg_script" stop "$pg_dir"; e2e_cleanup' EXIT
"$pg_script" start "$pg_dir" || { e2e_fail "the PostgreSQL test servers did not start"; exit 1; }
# shellcheck disable=SC1091
source "$pg_dir/env"
export ODBCSYSINI  # Wine's odbc32 finds psqlODBC through it

closed_port=$("$E2E_PY" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$E2E_DIR/app/conf"
printf 'listen=5432\r\n' >"$E2E_DIR/app/conf/app.conf"
printf 'not a match\r\n' >"$E2E_DIR/app/conf/app.txt"
wrong='Wr0ng;secret'
"$E2E_PY" - "$E2E_DIR/level.json" <<PY
import json, sys
conn = lambda port, db: {"address": "127.0.0.1", "port": port, "database": db}
doc = {
    "level_data": {"state": {"level": 3, "discover": {
        "db": [{"type": 3, "appcomp_id": 41, "device_id": 7, "conn_string_data": [
                   [conn($PG_TLS_PORT, "$PG_DATABASE")],
                   [conn($closed_port, "$PG_DATABASE")],
                   [conn($PG_PLAIN_PORT, "no_such_db")]]}],
        "appcomp_cfg": [{"appcomp_id": 41, "directory": r"C:\\quillet-tests\\e2e-level3_pg\\app",
                         "file": "*.conf", "recursion": True}]}}},
    "collect_db_info": True,
    "max_timeout": 10,
    "db_unpwd": [{"un_id": 1, "un": "$PG_USER", "pwd": "$wrong"},
                 {"un_id": 2, "un": "$PG_USER", "pwd": "$PG_PASSWORD"}],
}
json.dump(doc, open(sys.argv[1], "w"))
PY

QUILLET_LEVEL_DATA='C:\quillet-tests\e2e-level3_pg\level.json' e2e_agent -debug
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT") $(cat "$E2E_ERR")"

psql_q() {
    PGPASSWORD=$PG_PASSWORD psql -h 127.0.0.1 -p "$PG_TLS_PORT" -U "$PG_USER" -d postgres -Atc "$1"
}
databases=$(psql_q "select datname from pg_database order by datname" | paste -sd,)
db_size=$(psql_q "select pg_database_size('$PG_DATABASE')")
tablespaces=$(psql_q "select spcname from pg_tablespace order by spcname" | paste -sd,)

"$E2E_PY" - "$E2E_DIR" "$databases" "$db_size" "$tablespaces" "$PG_DATABASE" "$PG_TABLESPACE" \
    "$wrong" "$PG_PASSWORD" "$E2E_STATE"/received/* <<'PY' || e2e_fail "third-level records differ"
import glob, json, sys

where, databases, db_size, tablespaces, database, tablespace, wrong, good, record = sys.argv[1:10]
payload = json.load(open(record))["devices"][0]
errors = []
resources = [r.get("resource") or {} for r in payload.get("resources") or []]
kinds = [r.get("vendor_define_type") for r in resources]
if not kinds or kinds[0] != "Database Instance" or kinds.count("Database Instance") != 1:
    errors.append(f"resource kinds {kinds}")
names = sorted(r.get("name") for r in resources if r.get("vendor_define_type") == "Database")
if ",".join(names) != databases:
    errors.append(f"databases {names}, the server holds {databases}")
mine = [r for r in resources if r.get("name") == database and r.get("vendor_define_type") == "Database"]
if not mine or str(mine[0].get("size")) != db_size:
    errors.append(f"size of {database}: {mine and mine[0].get('size')}, the server says {db_size}")
spaces = sorted(r.get("name") for r in resources if r.get("vendor_define_type") == "Tablespace")
if ",".join(spaces) != tablespaces:
    errors.append(f"tablespaces {spaces}, the server holds {tablespaces}")
space_ids = [r.get("identifier") for r in resources if r.get("name") == tablespace]
rels = [x.get("identifiers") for r in mine for x in r.get("relations") or []
        if x.get("name") == "db_db_tablespace"]
if len(space_ids) != 1 or rels != [space_ids]:
    errors.append(f"tablespace relation of {database}: {rels}, tablespace {space_ids}")
resolved = (payload.get("resolved_db_configs") or {}).get("41") or {}
entries = resolved.get("config_entries") or []
if len(entries) != 1 or entries[0].get("db_user_id") != 2 or "<secret>" not in entries[0].get("conn_str", ""):
    errors.append(f"resolved configurations {resolved}")
if entries and entries[0].get("db_instance_identifier") != resources[0].get("identifier"):
    errors.append(f"instance identifier {entries[0].get('db_instance_identifier')} vs {resources[0].get('identifier')}")
cfgs = payload.get("appcomp_cfgs") or []
files = sorted(k for c in cfgs for k in (c.get("text_config_files") or {}))
if len(cfgs) != 1 or cfgs[0].get("appcomp_id") != 41 or len(files) != 1 or not files[0].endswith("app.conf"):
    errors.append(f"component files {cfgs}")
scores = payload["target"].get("discovery_scores") or {}
if scores.get("database.discovery") != "partial":
    errors.append(f"database.discovery score {scores.get('database.discovery')}")
if payload["target"].get("level") != 3:
    errors.append(f"target level {payload['target'].get('level')}")
log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
if "ODBCDriver errors" not in log:
    errors.append("no connection errors in the log")
if "password authentication failed" not in log:
    errors.append("no wrong-password error in the log")
if "Failed to connect" not in log and "Failed to perform the test query" not in log:
    errors.append("no connect error text in the log")
for secret in (wrong, good):
    if secret in log or secret in json.dumps(payload):
        errors.append(f"a password in clear")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
