#!/usr/bin/env bash
# One pass of quillet.exe under Wine with the vendor keys and configuration
# files of MySQL, MongoDB and Oracle Database on the prefix, and the MySQL and
# MongoDB services registered by "sc create" under the names the products
# give them: the database records that the reference server receives carry
# what those keys, services and files say. Wine's service list has no program
# paths, so there the configuration files named on the services' command
# lines cannot be found; where the list has them, their facts are expected.
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup apps_db
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

reg() { (cd "$E2E_DIR" && timeout 60 wine reg "$@" >/dev/null 2>&1 </dev/null); }
sc() { (cd "$E2E_DIR" && timeout 60 wine sc "$@" >/dev/null 2>&1 </dev/null); }
remove_keys() {
    reg delete 'HKLM\SOFTWARE\MySQL AB' /f
    reg delete 'HKLM\SOFTWARE\MongoDB' /f
    reg delete 'HKLM\SOFTWARE\ORACLE' /f
    sc delete MySQL80
    sc delete MongoDB
}
trap 'remove_keys; e2e_cleanup' EXIT

win_dir='C:\quillet-tests\e2e-apps_db'
home="$win_dir\\oracle\\dbhome_1"
e2e_step "the Oracle home" mkdir -p "$E2E_DIR/oracle/dbhome_1/network/admin" "$E2E_DIR/oracle/dbhome_1/dbs"
e2e_step "tnsnames.ora" cp "$QUILLET_SOURCE_DIR/pkg/agent-types/modules/windows/testdata/oracle/tnsnames.ora" \
    "$E2E_DIR/oracle/dbhome_1/network/admin/tnsnames.ora"
printf "db_name='orcl'\r\n*.compatible='19.0.0'\r\n" >"$E2E_DIR/oracle/dbhome_1/dbs/init.ora"

e2e_setup_wine reg add 'HKLM\SOFTWARE\MySQL AB\MySQL Server 8.0' /v Location /d 'C:\Program Files\MySQL\MySQL Server 8.0\' /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\MySQL AB\MySQL Server 8.0' /v Version /d '8.0.36' /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\MySQL AB\MySQL Server 8.0' /v DataLocation /d 'C:\ProgramData\MySQL\Data\' /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\MongoDB\Server\7.0' /v Edition /d 'MongoDB 7.0.5 2008R2Plus SSL (64 bit)' /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_HOME /d "$home" /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_SID /d orcl /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v SQLPATH /d "$home\\dbs" /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\ORACLE' /v inst_loc /d 'C:\Program Files\Oracle\Inventory' /f

# The services as the installers register them, with the configuration files
# their command lines name.
mysql="$win_dir\\MySQL\\MySQL Server 8.0"
mongo="$win_dir\\MongoDB\\Server\\7.0"
e2e_step "the program folders" mkdir -p "$E2E_DIR/MySQL/MySQL Server 8.0" "$E2E_DIR/MongoDB/Server/7.0/bin"
printf '[client]\r\nport=3307\r\n\r\n[mysqld]\r\nport=3306\r\ndatadir=D:/mysql/data\r\n' \
    >"$E2E_DIR/MySQL/MySQL Server 8.0/my.ini"
printf 'storage:\r\n  dbPath: D:\\mongo\\data\r\nnet:\r\n  port: 27017\r\n  bindIp: 127.0.0.1\r\n' \
    >"$E2E_DIR/MongoDB/Server/7.0/bin/mongod.cfg"
e2e_planted "the configuration files" "$E2E_DIR/MySQL/MySQL Server 8.0/my.ini" \
    "$E2E_DIR/MongoDB/Server/7.0/bin/mongod.cfg" "$E2E_DIR/oracle/dbhome_1/dbs/init.ora"
e2e_setup_wine sc create MySQL80 binPath= "\"$mysql\\bin\\mysqld.exe\" --defaults-file=\"$mysql\\my.ini\" MySQL80" \
    DisplayName= MySQL80
e2e_setup_wine sc create MongoDB binPath= "\"$mongo\\bin\\mongod.exe\" --config \"$mongo\\bin\\mongod.cfg\" --service" \
    DisplayName= 'MongoDB Server (MongoDB)'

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

def expect(what, got, want):
    if got != want:
        errors.append(f"{what}: got {got!r}, want {want!r}")

# The service list as the agent read it: with a program path or without.
listed = {s.get("service_name"): s for s in payload.get("services") or []}
for name in ("MySQL80", "MongoDB"):
    if name not in listed:
        errors.append(f"service {name} not listed")
def has_path(name):
    return bool((listed.get(name) or {}).get("service_path"))
def files_named(service):
    return [f.lower() for f in service.get("config_files") or []]

services = mysql.get("services") or []
expect("MySQL services", [(s.get("name"), s.get("display_name")) for s in services],
       [("MySQL80", "MySQL80")])
s = services[0] if services else {}
protocols = [p.get("address") for p in mysql.get("protocols") or []]
if has_path("MySQL80"):
    expect("MySQL config files", files_named(s), [r"c:\quillet-tests\e2e-apps_db\mysql\mysql server 8.0\my.ini"])
    expect("MySQL data path", s.get("data_path"), "D:/mysql/data")
    expect("MySQL protocols", protocols, [":3306"])
else:
    expect("MySQL config files", files_named(s), [])
    expect("MySQL protocols", protocols, [])
mongo = dbs.get("MongoDB", {})
services = mongo.get("services") or []
expect("MongoDB services",
       [(s.get("name"), s.get("display_name"), s.get("version")) for s in services],
       [("MongoDB", "MongoDB Server (MongoDB)", "MongoDB 7.0.5 2008R2Plus SSL (64 bit)")])
s = services[0] if services else {}
protocols = [p.get("address") for p in mongo.get("protocols") or []]
if has_path("MongoDB"):
    expect("MongoDB config files", files_named(s), [r"c:\quillet-tests\e2e-apps_db\mongodb\server\7.0\bin\mongod.cfg"])
    expect("MongoDB data path", s.get("data_path"), "D:\\mongo\\data")
    expect("MongoDB protocols", protocols, ["127.0.0.1:27017"])
else:
    expect("MongoDB config files", files_named(s), [])
    expect("MongoDB protocols", protocols, [])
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
# Services found make MySQL's last word "ok"; a MongoDB service without a
# program path leaves "partial".
expect("MySQL score", scores.get("app.db.mysql"), "ok")
expect("MongoDB score", scores.get("app.db.mongodb"), "ok" if has_path("MongoDB") else "partial")
# Configuration texts reach the log by their size only.
log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
if "compatible='19.0.0'" in log or "SERVICE_NAME = orcl" in log or "datadir=" in log:
    errors.append("configuration text in the log")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
