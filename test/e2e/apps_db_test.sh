#!/usr/bin/env bash
# One pass of quillet.exe under Wine with the vendor keys and configuration
# files of MySQL, MongoDB and Oracle Database on the prefix: the database
# records that the reference server receives carry what those keys and files
# say.
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup apps_db
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

reg() { (cd "$E2E_DIR" && timeout 60 wine reg "$@" >/dev/null 2>&1); }
remove_keys() {
    reg delete 'HKLM\SOFTWARE\MySQL AB' /f
    reg delete 'HKLM\SOFTWARE\MongoDB' /f
    reg delete 'HKLM\SOFTWARE\ORACLE' /f
}
trap 'remove_keys; e2e_cleanup' EXIT

win_dir='C:\quillet-tests\e2e-apps_db'
home="$win_dir\\oracle\\dbhome_1"
mkdir -p "$E2E_DIR/oracle/dbhome_1/network/admin" "$E2E_DIR/oracle/dbhome_1/dbs"
cp "$QUILLET_SOURCE_DIR/pkg/agent-types/modules/windows/testdata/oracle/tnsnames.ora" \
    "$E2E_DIR/oracle/dbhome_1/network/admin/tnsnames.ora"
printf "db_name='orcl'\r\n*.compatible='19.0.0'\r\n" >"$E2E_DIR/oracle/dbhome_1/dbs/init.ora"

reg add 'HKLM\SOFTWARE\MySQL AB\MySQL Server 8.0' /v Location /d 'C:\Program Files\MySQL\MySQL Server 8.0\' /f
reg add 'HKLM\SOFTWARE\MySQL AB\MySQL Server 8.0' /v Version /d '8.0.36' /f
reg add 'HKLM\SOFTWARE\MySQL AB\MySQL Server 8.0' /v DataLocation /d 'C:\ProgramData\MySQL\Data\' /f
reg add 'HKLM\SOFTWARE\MongoDB\Server\7.0' /v Edition /d 'MongoDB 7.0.5 2008R2Plus SSL (64 bit)' /f
reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_HOME /d "$home" /f
reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_SID /d orcl /f
reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v SQLPATH /d "$home\\dbs" /f
reg add 'HKLM\SOFTWARE\ORACLE' /v inst_loc /d 'C:\Program Files\Oracle\Inventory' /f

e2e_agent -debug
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT")"

"$E2E_PY" - "$E2E_DIR" "$E2E_STATE"/received/* <<'PY' || e2e_fail "database records differ"
import glob, json, sys

where, record = sys.argv[1:3]
payload = json.load(open(record))["devices"][0]
dbs = {d.get("name"): d for d in payload.get("app_database") or []}
errors = []
if list(dbs) != ["MongoDB", "MySQL", "Oracle Database Server"]:
    errors.append(f"database records {list(dbs)}")
mysql = dbs.get("MySQL", {})
products = [(p.get("name"), p.get("version")) for p in mysql.get("products") or []]
if products != [("MySQL Server 8.0", "8.0.36")]:
    errors.append(f"MySQL products {products}")
ora = dbs.get("Oracle Database Server", {})
if ora.get("type") != 2:
    errors.append(f"Oracle type {ora.get('type')!r}")
instances = sorted(i.get("name") for i in ora.get("instances") or [])
if instances != ["orcl", "sales1"]:
    errors.append(f"Oracle instances {instances}")
aliases = sorted(p.get("display_name") for p in ora.get("protocols") or [])
if aliases != ["ORCL", "SALES.CORP, SALES2"]:
    errors.append(f"Oracle protocols {aliases}")
scores = payload["target"].get("discovery_scores") or {}
for key in ("app.db.mysql", "app.db.mongodb", "app.db.oracle"):
    if key not in scores:
        errors.append(f"no score {key}: {scores}")
# Configuration texts reach the log by their size only.
log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
if "compatible='19.0.0'" in log or "SERVICE_NAME = orcl" in log:
    errors.append("configuration text in the log")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
