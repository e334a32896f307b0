#!/usr/bin/env bash
# One pass of quillet.exe under Wine in a private copy of the test prefix
# whose netstat.exe and schtasks.exe are stand-ins replaying real captures,
# with database services registered by "sc create" whose programs are
# stand-ins too. The reference server must receive the prefix's services (as
# "wmic" lists them), the listeners of the netstat capture, the scheduled task
# of the schtasks captures and the Oracle record; product programs run only
# when the agent's access-list check passes (never under Wine, where the
# owner of every file is the user running Wine).
export QUILLET_SOURCE_DIR=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
shared_prefix=${WINEPREFIX:-$QUILLET_SOURCE_DIR/build/wineprefix}
private_prefix=${QUILLET_BINARY_DIR:-$QUILLET_SOURCE_DIR/build/windows}/wineprefix-host-programs
captures=$QUILLET_SOURCE_DIR/../shared/fixtures/windows
oracle_data=$QUILLET_SOURCE_DIR/pkg/agent-types/modules/windows/testdata/oracle

# The shared prefix first (its creation is locked), then a copy of it: the
# system programs replaced here must not reach the tests running beside this
# one. Files are hard links, and every file this test changes is replaced,
# never written through a link.
WINEPREFIX=$shared_prefix "$QUILLET_SOURCE_DIR/scripts/wine-prefix.sh" || exit 1
rm -rf "$private_prefix"
mkdir -p "$private_prefix/drive_c"
for entry in "$shared_prefix"/* "$shared_prefix"/.quillet-ready; do
    case $(basename "$entry") in
        drive_c) ;;
        *.reg|.quillet-ready) cp -p "$entry" "$private_prefix/" ;;
        *) cp -a "$entry" "$private_prefix/" ;;
    esac
done
for entry in "$shared_prefix"/drive_c/*; do
    case $(basename "$entry") in
        quillet-*) ;;
        *) cp -al "$entry" "$private_prefix/drive_c/" 2>/dev/null ;;
    esac
done
export WINEPREFIX=$private_prefix

source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/refserver_lib.sh"
finish() {
    e2e_cleanup
    wineserver -k 2>/dev/null
    rm -rf "$private_prefix" "$private_prefix.lock"
}
trap finish EXIT

e2e_setup host_programs
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

standin=$e2e_tools/quillet_standin.exe
# install_standin WINPATH: the stand-in at WINPATH (replacing what is there).
install_standin() {
    local target
    target=$(e2e_unix_path "$1")
    mkdir -p "$(dirname "$target")" && rm -f "$target" && cp "$standin" "$target"
}
# reply WINPATH KEY FILE: what the stand-in at WINPATH prints for KEY.
reply() {
    local base
    base=$(e2e_unix_path "$1")
    cp "$3" "${base%.exe}${2:+.$2}.out"
}

system32='C:\windows\system32'
install_standin "$system32\\netstat.exe" || exit 1
reply "$system32\\netstat.exe" ano "$captures/netstat/win10_en_netstat-aon_jc.txt"
install_standin "$system32\\schtasks.exe" || exit 1
reply "$system32\\schtasks.exe" query-xml \
    "$captures/schtasks/win-unstated_schtasks-single-task-xml_crcrlf_resticprofile-every_hour_on_mondays.xml"
reply "$system32\\schtasks.exe" query-fo-csv-v \
    "$captures/schtasks/win-en-GB_schtasks-query-fo-csv-v_resticprofile-excerpt.csv"

# Oracle Database: its home in the registry, a listener service registered
# with "sc create", and stand-ins for the product programs in the home's bin
# folder, which is on the agent's PATH.
home='C:\oracle\dbhome_1'
reg() { timeout 60 wine reg "$@" >/dev/null 2>&1 </dev/null; }
reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_HOME /d "$home" /f
reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_SID /d orcl /f
for program in lsnrctl sqlplus crsctl olsnodes srvctl; do
    e2e_install_program "$standin" "$home\\bin\\$program.exe" || exit 1
done
reply "$home\\bin\\lsnrctl.exe" status "$oracle_data/lsnrctl_status.txt"
reply "$home\\bin\\crsctl.exe" stat-res-t "$oracle_data/crsctl_stat_res.txt"
timeout 60 wine sc create OracleOraDB19Home1TNSListener \
    binPath= "$home\\bin\\lsnrctl.exe" >/dev/null 2>&1 </dev/null ||
    e2e_fail "sc create failed"

# Wine's wmic knows no "service" alias and writes UTF-16.
timeout 60 wine wmic path Win32_Service get Name,ProcessId </dev/null 2>/dev/null |
    iconv -f UTF-16 -t UTF-8 | tr -d '\r' >"$E2E_DIR/wmic-services.txt"

# Programs of the system directory load Wine's own builds first unless told.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netstat.exe,schtasks.exe=n" WINEPATH="$home\\bin" \
    e2e_agent -debug
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT")"
ran=$(cd "$(e2e_unix_path "$home")/bin" && ls ./*.calls 2>/dev/null)
if [ "$program_trusted" = no ] && [ -n "$ran" ]; then
    e2e_fail "untrusted product programs ran: $ran"
fi
[ "$program_trusted" = yes ] && [ -z "$ran" ] && e2e_fail "trusted product programs did not run"

"$E2E_PY" - "$E2E_DIR" "$program_trusted" "$captures/netstat/win10_en_netstat-aon_jc.txt" \
    "$E2E_STATE"/received/* <<'PY' || e2e_fail "the report differs"
import glob, json, re, sys

where, trusted, netstat, record = sys.argv[1:5]
payload = json.load(open(record))["devices"][0]
errors = []

def table(name):
    rows = [l.split() for l in open(f"{where}/{name}", encoding="utf-8-sig") if l.strip()]
    return {r[0]: r[1] for r in rows[1:] if len(r) == 2}

services = table("wmic-services.txt")
reported = [s for s in payload.get("services") or [] if s.get("startmode") != "scheduled"]
if sorted(s["service_name"] for s in reported) != sorted(services):
    errors.append(f"services {sorted(s['service_name'] for s in reported)} != {sorted(services)}")

tasks = [s for s in payload.get("services") or [] if s.get("startmode") == "scheduled"]
got = [(t.get("service_name"), t.get("caption"), t.get("minutes"), t.get("day_of_week"))
       for t in tasks]
if got != [("test 9", "echo hello there", "4", "1")]:
    errors.append(f"scheduled tasks {got}")

# Every TCP listener of the capture reaches the server, and no other.
listening = set()
for line in open(netstat, newline=""):
    f = line.split()
    if len(f) == 5 and f[0] == "TCP" and f[3] == "LISTENING":
        ip, port = f[1].rsplit(":", 1)
        listening.add((re.sub(r"^\[|\]$", "", ip), int(port)))
ports = set()
for record in payload.get("service_ports") or []:
    if record.get("discovered_service") and record["discovered_service"] not in services:
        errors.append(f"port tied to an unknown service {record['discovered_service']}")
    for l in record.get("listeners") or []:
        if l.get("protocol") == "tcp":
            ports.add((l.get("listening_ip"), l.get("port")))
if not ports or not ports <= listening:
    errors.append(f"listeners not in the capture: {sorted(ports - listening)}")
v4 = {p for p in listening if ":" not in p[0]}
if not v4 <= ports:
    errors.append(f"capture listeners not reported: {sorted(v4 - ports)}")

scores = payload["target"].get("discovery_scores") or {}
for key in ("services.list", "schedules.list", "serviceports.list"):
    if scores.get(key) != "ok":
        errors.append(f"score {key}: {scores.get(key)}")
log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
if trusted == "no":
    if "app.db.oracle: lsnrctl not run" not in log:
        errors.append("no log line for the refused lsnrctl")
dbs = [d.get("name") for d in payload.get("app_database") or []]
if not any(n and n.startswith("Oracle") for n in dbs):
    errors.append(f"database records {dbs}")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
