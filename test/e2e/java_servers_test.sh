#!/usr/bin/env bash
# One pass of quillet.exe under Wine, with configuration files captured, with
# the traces of three Java application servers on the prefix: Tomcat through
# its Procrun parameters, an "sc create" service and a conf folder; ColdFusion
# through its install data and the jrun-web.xml and neo-datasource.xml below
# its root; JBoss through its service. The generic application records that
# the reference server receives must carry what those say.
# The servers' own tools (version.bat, java with catalina.jar, cfinfo.bat,
# wsconfig.exe, standalone.bat) are stand-ins that note each start. They run
# only when the agent's access-list check passes: under Wine it never does
# (every file is owned by the user running Wine), so then the log must say
# why and none of them may have run. Wine's service list carries no program
# paths either: then no service is tied to ColdFusion's root and JBoss has no
# home folder to run its tool from.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup java_servers
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

win_dir='C:\quillet-tests\e2e-java_servers'
wine_cmd() { (cd "$E2E_DIR" && timeout 60 wine "$@" >/dev/null 2>&1 </dev/null); }
remove_traces() {
    wine_cmd reg delete 'HKLM\SOFTWARE\Apache Software Foundation' /f
    wine_cmd reg delete 'HKLM\SOFTWARE\Adobe' /f
    wine_cmd sc delete Tomcat9
    wine_cmd sc delete 'ColdFusion 2021 Application Server'
    wine_cmd sc delete JBossEAP7
}
trap 'remove_traces; e2e_cleanup' EXIT

# install_tool WINPATH LINE...: a batch stand-in that notes its start in
# "<name>.calls" beside it and prints the lines, installed like a product's
# program. Every tool must come out as trusted or every one as untrusted.
trusted=""
install_tool() {
    local path=$1 name
    shift
    name=$(basename "${path//\\//}")
    {
        printf '@echo off\r\necho %%*>>"%%~dp0%s.calls"\r\n' "${name%.*}"
        for line in "$@"; do printf 'echo %s\r\n' "$line"; done
    } >"$E2E_DIR/$name"
    e2e_install_program "$E2E_DIR/$name" "$path"
    note_trust
}
install_standin() {
    e2e_install_program "$e2e_tools/quillet_standin.exe" "$1"
    note_trust
}
note_trust() {
    [ -z "$trusted" ] && trusted=$program_trusted
    [ "$trusted" = "$program_trusted" ] || e2e_setup_failed "the tools' trust" "they differ in trust"
}

# Tomcat: the Procrun parameters the installer writes, its service, the conf
# folder, version.bat, and a java.exe on the agent's PATH.
tomcat="$win_dir\\Tomcat 9.0"
procrun='HKLM\SOFTWARE\Apache Software Foundation\Procrun 2.0\Tomcat9\Parameters'
e2e_setup_wine reg add "$procrun\\Start" /v WorkingPath /d "$tomcat" /f
e2e_setup_wine reg add "$procrun\\Start" /v Mode /d jvm /f
e2e_setup_wine reg add "$procrun\\Start" /v Class /d org.apache.catalina.startup.Bootstrap /f
e2e_setup_wine reg add "$procrun\\Stop" /v Mode /d jvm /f
e2e_setup_wine reg add "$procrun\\Java" /v Jvm /d 'C:\Program Files\Java\jre1.8.0_391\bin\server\jvm.dll' /f
e2e_setup_wine reg add "$procrun\\Java" /v Classpath /d "$tomcat\\bin\\bootstrap.jar;$tomcat\\bin\\tomcat-juli.jar" /f
e2e_setup_wine reg add "$procrun\\Java" /v JvmMs /t REG_DWORD /d 128 /f
e2e_setup_wine reg add "$procrun\\Log" /v Path /d "$tomcat\\logs" /f
e2e_setup_wine sc create Tomcat9 binPath= "\"$tomcat\\bin\\Tomcat9.exe\" //RS//Tomcat9" \
    DisplayName= 'Apache Tomcat 9.0 Tomcat9'
e2e_step "Tomcat's conf folder" mkdir -p "$E2E_DIR/Tomcat 9.0/conf"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<Server port="8005" shutdown="SHUTDOWN">\r\n  <Service name="Catalina">\r\n    <Connector port="8080" protocol="HTTP/1.1" />\r\n  </Service>\r\n</Server>\r\n' \
    >"$E2E_DIR/Tomcat 9.0/conf/server.xml"
printf 'handlers = 1catalina.org.apache.juli.AsyncFileHandler\r\n' \
    >"$E2E_DIR/Tomcat 9.0/conf/logging.properties"
install_tool "$tomcat\\bin\\version.bat" 'Server version: Apache Tomcat/9.0.83' \
    'Server number:  9.0.83.0'
install_standin "$win_dir\\jre\\bin\\java.exe"

# ColdFusion: the install data, its service, the three info tools and the two
# files that the agent searches for below the root.
cf="$win_dir\\ColdFusion2021"
e2e_setup_wine reg add 'HKLM\SOFTWARE\Adobe\Install Data\Adobe ColdFusion 2021' /v CFMXRoot /d "$cf" /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\Adobe\Install Data\Adobe ColdFusion 2021' /v WebRoot \
    /d "$cf\\cfusion\\wwwroot" /f
e2e_setup_wine sc create 'ColdFusion 2021 Application Server' binPath= "$cf\\cfusion\\bin\\coldfusionsvc.exe" \
    DisplayName= 'ColdFusion 2021 Application Server'
e2e_step "ColdFusion's folders" mkdir -p "$E2E_DIR/ColdFusion2021/cfusion/wwwroot/WEB-INF" "$E2E_DIR/ColdFusion2021/cfusion/lib"
printf '<jrun-web-app>\r\n  <enable-jrun-web-services>false</enable-jrun-web-services>\r\n</jrun-web-app>\r\n' \
    >"$E2E_DIR/ColdFusion2021/cfusion/wwwroot/WEB-INF/jrun-web.xml"
printf '<wddxPacket version="1.0"><data><struct type="coldfusion.server.ConfigMap"/></data></wddxPacket>\r\n' \
    >"$E2E_DIR/ColdFusion2021/cfusion/lib/neo-datasource.xml"
install_tool "$cf\\bin\\cfinfo.bat" 'ColdFusion 2021 Update 12'
install_standin "$cf\\runtime\\bin\\wsconfig.exe"
printf 'IIS : All : 1\r\n' >"$(e2e_unix_path "$cf\\runtime\\bin\\wsconfig.list.out")"
e2e_planted "the configuration files and replies" "$E2E_DIR/Tomcat 9.0/conf/server.xml" \
    "$E2E_DIR/Tomcat 9.0/conf/logging.properties" \
    "$E2E_DIR/ColdFusion2021/cfusion/wwwroot/WEB-INF/jrun-web.xml" \
    "$E2E_DIR/ColdFusion2021/cfusion/lib/neo-datasource.xml" \
    "$(e2e_unix_path "$cf\\runtime\\bin\\wsconfig.list.out")"

# JBoss EAP: its service and standalone.bat.
jboss="$win_dir\\jboss-eap-7.4"
e2e_setup_wine sc create JBossEAP7 binPath= "\"$jboss\\bin\\service\\amd64\\wildfly-service.exe\" //RS//JBossEAP7" \
    DisplayName= 'JBoss EAP 7'
install_tool "$jboss\\bin\\standalone.bat" '=========================================================================' \
    '  JBOSS_HOME: "C:\jboss-eap-7.4"' '=========================================================================' \
    'JBoss EAP 7.4.0.GA (WildFly Core 15.0.2.Final-redhat-00001)'

WINEPATH="$win_dir\\jre\\bin" e2e_agent -debug -store-config-files
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT")"

# The notes of every tool that started.
ran=$(cd "$E2E_DIR" && find . -name '*.calls' | sort | tr '\n' ' ')

"$E2E_PY" - "$E2E_DIR" "${trusted:-no}" "$ran" "$win_dir" "$E2E_STATE"/received/* <<'PY' || e2e_fail "generic application records differ"
import glob, json, sys

where, trusted, ran, win_dir, record = sys.argv[1:6]
payload = json.load(open(record))["devices"][0]
apps = {a.get("name"): a for a in payload.get("app_generic") or []}
scores = payload["target"].get("discovery_scores") or {}
# The log without the report itself, which the agent logs as it sends it.
log = "".join(line for f in glob.glob(f"{where}/quillet*.log")
              for line in open(f, errors="replace") if "API Request url:" not in line)
errors = []
def expect(what, got, want):
    if got != want:
        errors.append(f"{what}: got {got!r}, want {want!r}")
def text(path):
    return open(f"{where}/{path}", newline="").read().strip()

expect("records", sorted(apps), ["Adobe ColdFusion 2021", "JBoss EAP", "tomcat"])
listed = {s.get("service_name"): s for s in payload.get("services") or []}
def has_path(name):
    return bool((listed.get(name) or {}).get("service_path"))
def services(app):
    return [(s.get("service_name"), s.get("service_display_name"))
            for s in app.get("services") or []]
def refused(key, program):
    # Under Wine every tool is refused, and the log tells which and why.
    # (A program path from the service list is in lower case.)
    if trusted != "yes" and f"{key}: {program} not run: ".lower() not in log.lower():
        errors.append(f"no log line for the refused {program}")

tomcat_dir = win_dir + "\\Tomcat 9.0"
tomcat = apps.get("tomcat") or {}
expect("Tomcat services", services(tomcat), [("Tomcat9", "Apache Tomcat 9.0 Tomcat9")])
want = {
    "Start - WorkingPath": tomcat_dir,
    "Start - Mode": "jvm",
    "Start - Class": "org.apache.catalina.startup.Bootstrap",
    "Stop - Mode": "jvm",
    "Java - Jvm": r"C:\Program Files\Java\jre1.8.0_391\bin\server\jvm.dll",
    "Java - Classpath": f"{tomcat_dir}\\bin\\bootstrap.jar;{tomcat_dir}\\bin\\tomcat-juli.jar",
    "Log - Path": tomcat_dir + "\\logs",
}
if trusted == "yes":
    want.update({"Server version": "Apache Tomcat/9.0.83", "Server number": "9.0.83.0"})
expect("Tomcat properties", tomcat.get("properties"), want)
expect("Tomcat XML files", tomcat.get("xml_config_files"),
       {"server.xml": text("Tomcat 9.0/conf/server.xml")})
expect("Tomcat text files", tomcat.get("text_config_files"),
       {"logging.properties": text("Tomcat 9.0/conf/logging.properties")})
refused("app.generic.tomcat", tomcat_dir + "\\bin\\version.bat")
refused("app.generic.tomcat", "java")
# A refused tool keeps the last word from being "ok".
expect("Tomcat score", scores.get("app.generic.tomcat"), "ok" if trusted == "yes" else "partial")

cf_dir = win_dir + "\\ColdFusion2021"
cf = apps.get("Adobe ColdFusion 2021") or {}
expect("ColdFusion services", services(cf),
       [("ColdFusion 2021 Application Server", "ColdFusion 2021 Application Server")]
       if has_path("ColdFusion 2021 Application Server") else [])
props = {k: v.lower() for k, v in (cf.get("properties") or {}).items()}
want = {"jrun_dir": (cf_dir + "\\cfusion\\wwwroot\\WEB-INF\\jrun-web.xml").lower(),
        "neo_dir": (cf_dir + "\\cfusion\\lib\\neo-datasource.xml").lower()}
if trusted == "yes":
    want.update({"info": "coldfusion 2021 update 12", "web_servers": "iis : all : 1"})
expect("ColdFusion properties", props, want)
expect("ColdFusion XML files", cf.get("xml_config_files"),
       {"jrun-web.xml": text("ColdFusion2021/cfusion/wwwroot/WEB-INF/jrun-web.xml"),
        "neo-datasource.xml": text("ColdFusion2021/cfusion/lib/neo-datasource.xml")})
refused("app.generic.coldfusion", cf_dir + "\\bin\\cfinfo.bat")
refused("app.generic.coldfusion", cf_dir + "\\runtime\\bin\\wsconfig.exe")
expect("ColdFusion score", scores.get("app.generic.coldfusion"),
       "partial" if trusted != "yes" else "ok")

jboss = apps.get("JBoss EAP") or {}
expect("JBoss services", services(jboss), [("JBossEAP7", "JBoss EAP 7")])
if has_path("JBossEAP7"):
    refused("app.generic.jboss", win_dir + "\\jboss-eap-7.4\\bin\\standalone.bat")
else:
    # No program path, no home folder: nothing to run, nothing missed.
    expect("JBoss properties", jboss.get("properties"), None)
    expect("JBoss score", scores.get("app.generic.jboss"), "ok")

if trusted != "yes":
    expect("tools that ran", ran, "")
elif "version.calls" not in ran or "cfinfo.calls" not in ran:
    errors.append(f"trusted tools did not run: {ran!r}")
# Captured texts reach the discoverers' log lines by their size only.
if "Catalina" in log or "jrun-web-app>" in log:
    errors.append("configuration text in the log")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
