#!/usr/bin/env bash
# Two passes of quillet.exe under Wine in a private copy of the test prefix
# whose netstat.exe, schtasks.exe and powershell.exe are stand-ins, with
# database services registered by "sc create" whose programs are stand-ins
# too.
#
# Pass 1 replays real captures byte for byte (PowerShell, of which there is
# no capture, answers in the form the agent's own script prints). The
# reference server must receive the prefix's services (as "wmic" lists them),
# the listeners of the netstat capture, the scheduled task of the schtasks
# captures with its account SID turned into a name by the SID lookup, and the
# Oracle record; product programs run only when the agent's access-list check
# passes (never under Wine, where the owner of every file is the user running
# Wine).
#
# Pass 2 (service ports only) replays the netstat capture with its process
# ids rewritten to those of Wine's long-lived processes: every port must
# arrive tied to the service or the process that wmic lists for its PID.
export QUILLET_SOURCE_DIR=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
shared_prefix=${WINEPREFIX:-$QUILLET_SOURCE_DIR/build/wineprefix}
private_prefix=${QUILLET_BINARY_DIR:-$QUILLET_SOURCE_DIR/build/windows}/wineprefix-host-programs
captures=$QUILLET_SOURCE_DIR/test/fixtures/windows
oracle_data=$QUILLET_SOURCE_DIR/pkg/agent-types/modules/windows/testdata/oracle

# The shared prefix first (its creation is locked), then a copy of it: the
# system programs replaced here must not reach the tests running beside this
# one. Files are hard links, and every file this test changes is replaced,
# never written through a link. That holds only while Wine sees the copy as
# up to date: a prefix without the shared one's .update-timestamp is updated
# at its first start, and the update rewrites every system DLL in place,
# through the links, while the tests beside this one are loading them.
source "$(dirname "$0")/steps.sh"
WINEPREFIX=$shared_prefix e2e_step "the shared Wine prefix" "$QUILLET_SOURCE_DIR/scripts/wine-prefix.sh"
rm -rf "$private_prefix"
e2e_step "the private prefix" mkdir -p "$private_prefix/drive_c"
for entry in "$shared_prefix"/* "$shared_prefix"/.quillet-ready "$shared_prefix"/.update-timestamp; do
    case $(basename "$entry") in
        drive_c) ;;
        *.reg|.quillet-ready|.update-timestamp) e2e_step "the private prefix: $entry" cp -p "$entry" "$private_prefix/" ;;
        *) e2e_step "the private prefix: $entry" cp -a "$entry" "$private_prefix/" ;;
    esac
done
for entry in "$shared_prefix"/drive_c/*; do
    case $(basename "$entry") in
        quillet-*) ;;
        *) e2e_step "the private prefix: $entry" cp -al "$entry" "$private_prefix/drive_c/" ;;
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
    e2e_step "the stand-in $1" bash -c 'mkdir -p "$(dirname "$2")" && rm -f "$2" && cp "$1" "$2"' _ \
        "$standin" "$target"
}
# reply WINPATH KEY FILE: what the stand-in at WINPATH prints for KEY.
reply() {
    local base
    base=$(e2e_unix_path "$1")
    e2e_step "the reply of $1 for ${2:-no arguments}" cp "$3" "${base%.exe}${2:+.$2}.out"
}

system32='C:\windows\system32'
install_standin "$system32\\netstat.exe"
reply "$system32\\netstat.exe" ano "$captures/netstat/win10_en_netstat-aon_jc.txt"
install_standin "$system32\\schtasks.exe"
reply "$system32\\schtasks.exe" query-xml \
    "$captures/schtasks/win-unstated_schtasks-single-task-xml_crcrlf_resticprofile-every_hour_on_mondays.xml"
reply "$system32\\schtasks.exe" query-fo-csv-v \
    "$captures/schtasks/win-en-GB_schtasks-query-fo-csv-v_resticprofile-excerpt.csv"

# Oracle Database: its home in the registry, a listener service registered
# with "sc create", and stand-ins for the product programs in the home's bin
# folder, which is on the agent's PATH.
home='C:\oracle\dbhome_1'
e2e_setup_wine reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_HOME /d "$home" /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\ORACLE\KEY_OraDB19Home1' /v ORACLE_SID /d orcl /f
for program in lsnrctl sqlplus crsctl olsnodes srvctl; do
    e2e_install_program "$standin" "$home\\bin\\$program.exe"
done
reply "$home\\bin\\lsnrctl.exe" status "$oracle_data/lsnrctl_status.txt"
reply "$home\\bin\\crsctl.exe" stat-res-t "$oracle_data/crsctl_stat_res.txt"
e2e_setup_wine sc create OracleOraDB19Home1TNSListener binPath= "$home\\bin\\lsnrctl.exe"

# PowerShell: Wine's prints nothing. The stand-in answers the agent's lookup
# of the task's account SID, and nothing else, in the form the agent's script
# prints ("SID|DOMAIN\name"). The reply is keyed by the script itself, so the
# name comes back only when the script arrives as one argument, SID included.
# The account is the one the captures of that machine show (host WIN-7060,
# tasks run as "user").
task_sid=S-1-5-21-3622340250-3004114779-3108145013-1002
task_account='WIN-7060\user'
sid_script="('$task_sid') | foreach -Process {Try {\$_ + '|' + (New-Object"
sid_script+=" System.Security.Principal.SecurityIdentifier(\$_)).Translate("
sid_script+=" [System.Security.Principal.NTAccount]).value} Catch {}}"
powershell="$system32\\WindowsPowerShell\\v1.0\\powershell.exe"
install_standin "$powershell"
sid_key=command-$(printf '%s' "$sid_script" | tr 'A-Z' 'a-z' | tr -cd 'a-z0-9')
printf '%s|%s\r\n' "$task_sid" "$task_account" >"$E2E_DIR/sid-reply.txt"
reply "$powershell" "$sid_key" "$E2E_DIR/sid-reply.txt"

# wmic_table FILE CLASS COLUMNS: Wine's wmic (which knows no aliases, writes
# UTF-16 and pads columns with blanks) listing the columns of the class.
wmic_table() {
    e2e_wine_to "wmic path $2 get $3" "$E2E_DIR/$1.raw" wmic path "$2" get "$3"
    iconv -f UTF-16 -t UTF-8 <"$E2E_DIR/$1.raw" | tr -d '\r' >"$E2E_DIR/$1"
}
# (Wine's Win32_Service has no Caption: the agent falls back to DisplayName.)
wmic_table wmic-services.txt Win32_Service DisplayName,Name,ProcessId
wmic_table wmic-processes-before.txt Win32_Process CommandLine,Name,ProcessId

# Programs of the system directory load Wine's own builds first unless told.
standins="netstat.exe,schtasks.exe,powershell.exe=n"
received() { ls "$E2E_STATE"/received/ 2>/dev/null; }

# Pass 1: netstat and schtasks replay their captures byte for byte.
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$standins" WINEPATH="$home\\bin" e2e_agent -debug
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT")"
first=$(received)
ran=$(cd "$(e2e_unix_path "$home")/bin" && ls ./*.calls 2>/dev/null)
if [ "$program_trusted" = no ] && [ -n "$ran" ]; then
    e2e_fail "untrusted product programs ran: $ran"
fi
[ "$program_trusted" = yes ] && [ -z "$ran" ] && e2e_fail "trusted product programs did not run"
ps_calls=$(e2e_unix_path "$system32\\WindowsPowerShell\\v1.0\\powershell.calls")
grep -qF -- "-Command \"$sid_script\"" "$ps_calls" 2>/dev/null ||
    e2e_fail "the SID lookup did not reach powershell.exe as one argument:" \
        "$(cat "$ps_calls" 2>/dev/null)"
cat "$E2E_DIR"/quillet*.log >"$E2E_DIR/pass1.log" 2>/dev/null

# Pass 2, the process-id link: no PID of a real capture belongs to a Wine
# process, so the same capture is replayed with only its PID column
# rewritten, each PID of the capture standing for one of Wine's long-lived
# processes (those that stay up between commands). Ports must then arrive
# tied to the service of that process id, or, for a process that is no
# service, to the process itself, as wmic lists them.
pid_reply=$E2E_DIR/netstat-pids-rewritten.txt
wmic_table wmic-processes-between.txt Win32_Process CommandLine,Name,ProcessId
"$E2E_PY" - "$captures/netstat/win10_en_netstat-aon_jc.txt" "$pid_reply" \
    "$E2E_DIR/wmic-processes-before.txt" "$E2E_DIR/wmic-processes-between.txt" <<'PY' ||
import re, sys
capture, out = sys.argv[1:3]

def listed(path):
    """(name, PID) of each process of a wmic listing, cut at the header's columns."""
    lines = open(path, encoding="utf-8-sig").read().split("\n")
    name_at, pid_at = lines[0].index("Name"), lines[0].index("ProcessID")
    return {(l[name_at:pid_at].strip(), int(l[pid_at:])) for l in lines[1:] if l[pid_at:].strip()}

# Listed with the same PID before and after the first pass; Wine's helpers
# of each command (start, wmic, the desktop) come and go.
helpers = {"wmic.exe", "start.exe", "explorer.exe", "conhost.exe"}
pids = sorted(pid for name, pid in listed(sys.argv[3]) & listed(sys.argv[4])
              if name not in helpers)
if not pids:
    sys.exit("wmic listed no long-lived process")
row = re.compile(rb"^(\s*(?:TCP|UDP)\s+\S+\s+\S+\s+(?:\S+\s+)?)(\d+)(\s*)$")
mapping, text = {}, b""
for line in open(capture, "rb").read().splitlines(keepends=True):
    m = row.match(line)
    if m:
        pid = mapping.setdefault(m.group(2), pids[len(mapping) % len(pids)])
        line = m.group(1) + str(pid).encode() + m.group(3)
    text += line
open(out, "wb").write(text)
PY
    e2e_setup_failed "the netstat reply with rewritten process ids"
reply "$system32\\netstat.exe" ano "$pid_reply"
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$standins" e2e_agent -debug -service-ports-only
grep -q '"job_queued":true' "$E2E_OUT" ||
    e2e_fail "no delivery of the ports-only pass: $(cat "$E2E_OUT")"
second=$(comm -13 <(echo "$first") <(received))
wmic_table wmic-processes-after.txt Win32_Process CommandLine,Name,ProcessId

"$E2E_PY" - "$E2E_DIR" "$program_trusted" "$captures/netstat/win10_en_netstat-aon_jc.txt" \
    "$pid_reply" "$task_account" "$E2E_STATE/received/$first" "$E2E_STATE/received/$second" \
    <<'PY' || e2e_fail "the reports differ"
import json, re, sys

where, trusted, netstat, pid_reply, account, first, second = sys.argv[1:8]
errors = []

def table(name):
    """A wmic listing as rows of column name to text, cut at the header's columns."""
    lines = open(f"{where}/{name}", encoding="utf-8-sig").read().split("\n")
    header = lines[0]
    starts = [m.start() for m in re.finditer(r"\S+", header)]
    names = header.split()
    rows = []
    for line in lines[1:]:
        if not line.strip():
            continue
        cells = [line[a:b].strip() for a, b in zip(starts, starts[1:] + [len(line)])]
        rows.append(dict(zip(names, cells)))
    return rows

def listeners(path):
    """(protocol, address, port, PID) of every listening row of a netstat -ano text."""
    found = []
    for line in open(path, newline=""):
        f = line.split()
        if len(f) == 5 and f[0] == "TCP" and f[3] == "LISTENING":
            ip, port = f[1].rsplit(":", 1)
            found.append(("tcp", re.sub(r"^\[|\]$", "", ip), int(port), int(f[4])))
    return found

def owners(record):
    return record.get("discovered_service", ""), record.get("discovered_service_display_name", "")

services = table("wmic-services.txt")
service_names = {s["Name"] for s in services}

# Pass 1, replayed captures byte for byte.
payload = json.load(open(first))["devices"][0]
reported = [s for s in payload.get("services") or [] if s.get("startmode") != "scheduled"]
if sorted(s["service_name"] for s in reported) != sorted(service_names):
    errors.append(f"services {sorted(s['service_name'] for s in reported)}"
                  f" != {sorted(service_names)}")

tasks = [s for s in payload.get("services") or [] if s.get("startmode") == "scheduled"]
got = [(t.get("service_name"), t.get("caption"), t.get("minutes"), t.get("day_of_week"),
        t.get("domain"), t.get("user")) for t in tasks]
domain, user = account.split("\\")
if got != [("test 9", "echo hello there", "4", "1", domain, user)]:
    errors.append(f"scheduled tasks {got}")

# Every TCP listener of the capture reaches the server, and no other.
listening = {(ip, port) for _, ip, port, _ in listeners(netstat)}
ports = set()
for record in payload.get("service_ports") or []:
    if record.get("discovered_service") and record["discovered_service"] not in service_names:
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
log = open(f"{where}/pass1.log", errors="replace").read()
if trusted == "no":
    if "app.db.oracle: lsnrctl not run" not in log:
        errors.append("no log line for the refused lsnrctl")
dbs = [d.get("name") for d in payload.get("app_database") or []]
if not any(n and n.startswith("Oracle") for n in dbs):
    errors.append(f"database records {dbs}")

# Pass 2, process ids rewritten. The long-lived processes are those wmic
# lists before and after the passes with the same name and PID; every PID of
# the reply must be one of them.
def processes(name):
    return {int(p["ProcessID"]): p for p in table(name)}
before, after = processes("wmic-processes-before.txt"), processes("wmic-processes-after.txt")
stable = {pid for pid, p in before.items() if pid in after and after[pid]["Name"] == p["Name"]}
rewritten = listeners(pid_reply)
pids = {pid for *_, pid in rewritten}
if not pids or not pids <= stable:
    errors.append(f"process ids of the reply not long-lived: {sorted(pids - stable)}")

# Who owns a PID: the first service wmic lists with it (its name, and its
# display name where that differs), else the process (its command line, and
# its name without a trailing ":").
def owner(pid):
    for s in services:
        if s["ProcessID"] == str(pid):
            return s["Name"], "" if s["DisplayName"] == s["Name"] else s["DisplayName"]
    p = before.get(pid, {"Name": "", "CommandLine": ""})
    name = p["Name"][:-1] if p["Name"].endswith(":") else p["Name"]
    cmd, name = p["CommandLine"], name.strip()
    return cmd, "" if name == cmd else name

want = {(ip, port, owner(pid)) for proto, ip, port, pid in rewritten}
ports_payload = json.load(open(second))["devices"][0]
records = ports_payload.get("service_ports") or []
delivered = set()
stamp = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
for record in records:
    who = owners(record)
    if not any(n.strip() for n in who):
        errors.append(f"a port record tied to nothing: {record}")
    if not stamp.match(record.get("port_capture_time", "")):
        errors.append(f"capture time {record.get('port_capture_time')!r}")
    for l in record.get("listeners") or []:
        if l.get("protocol") not in ("tcp", "udp") or not 0 < l.get("port", 0) < 65536 \
                or not l.get("listening_ip"):
            errors.append(f"malformed listener {l}")
        if l.get("protocol") == "tcp":
            delivered.add((l.get("listening_ip"), l.get("port"), who))
if not delivered <= want:
    errors.append(f"listeners with the wrong owner: {sorted(delivered - want)}")
want_v4 = {w for w in want if ":" not in w[0]}
if not want_v4 <= delivered:
    errors.append(f"listeners not delivered with their owner: {sorted(want_v4 - delivered)}")
by_service = {w for _, _, w in delivered if w[0] in service_names}
by_process = {w for _, _, w in delivered if w[0] not in service_names}
if not by_service or not by_process:
    errors.append(f"owners by service {sorted(by_service)}, by process {sorted(by_process)}")
if ports_payload.get("services") or ports_payload.get("software"):
    errors.append("the ports-only pass reported more than its ports")

for e in errors:
    print(e, file=sys.stderr)
if not errors:
    print(f"{len(records)} port records; tied by service {sorted(by_service)}, "
          f"by process {sorted(by_process)}")
sys.exit(1 if errors else 0)
PY
e2e_finish
