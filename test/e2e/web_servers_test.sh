#!/usr/bin/env bash
# One pass of quillet.exe under Wine with the web servers' traces on the
# prefix: an IIS service, the InetStp version key and an applicationHost.config
# with a UTF-8 byte-order mark and two sites, one named in Latin, Cyrillic
# and CJK letters (the IIS WMI namespaces are missing under Wine, so the file
# is what the agent reads), and an Apache service whose httpd.exe is a
# stand-in replaying "-V" output, with an httpd.conf tree of Include,
# IncludeOptional, VirtualHost, Alias and SSL directives. The web-server
# records that the reference server receives must carry what those say.
# httpd.exe runs only when the agent's access-list check passes; under Wine
# it never does (every file is owned by the user running Wine), and Wine's
# service list has no program paths either, so then no Apache record may come.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup web_servers
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

win_dir='C:\quillet-tests\e2e-web_servers'
host_config='C:\windows\system32\inetsrv\config\applicationHost.config'
host_config_file=$(e2e_unix_path "$host_config")
wine_cmd() { (cd "$E2E_DIR" && timeout 60 wine "$@" >/dev/null 2>&1 </dev/null); }
remove_traces() {
    wine_cmd sc delete W3SVC
    wine_cmd sc delete Apache2.4
    wine_cmd reg delete 'HKLM\SOFTWARE\Microsoft\InetStp' /f
    rm -f "$host_config_file"
    rmdir "$(dirname "$host_config_file")" "$(dirname "$(dirname "$host_config_file")")" 2>/dev/null
}
trap 'remove_traces; e2e_cleanup' EXIT

# IIS: the service, the version and the configuration file, which starts
# with a UTF-8 byte-order mark as the Windows tools write it.
e2e_step "the IIS folders" mkdir -p "$(dirname "$host_config_file")" "$E2E_DIR/wwwroot" "$E2E_DIR/shop"
printf '\xef\xbb\xbf' >"$host_config_file"
cat >>"$host_config_file" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <connectionStrings>
    <add name="ShopDb" connectionString="Server=db.example.test;Database=shop;User Id=shop;Password=Tr0ub4dor" providerName="System.Data.SqlClient" />
    <add name="ShopEf" connectionString="metadata=res://*/Shop.csdl;provider connection string=&quot;data source=db;user id=shop;password=Ef S3cret;MultipleActiveResultSets=True&quot;" providerName="System.Data.EntityClient" />
  </connectionStrings>
  <system.applicationHost>
    <sites>
      <site name="Café Сайт 日本" id="1">
        <application path="/" applicationPool="DefaultAppPool">
          <virtualDirectory path="/" physicalPath="$win_dir\\wwwroot" />
        </application>
        <bindings>
          <binding protocol="http" bindingInformation="*:80:" />
        </bindings>
      </site>
      <site name="Shop" id="2">
        <application path="/" applicationPool="ShopPool" enabledProtocols="http,https">
          <virtualDirectory path="/" physicalPath="$win_dir\\shop" userName="CORP\\shopsvc" logonMethod="3" />
          <virtualDirectory path="/images" physicalPath="D:\\images" />
        </application>
        <application path="/api" applicationPool="ApiPool">
          <virtualDirectory path="/" physicalPath="D:\\api" logonMethod="ClearText" />
        </application>
        <bindings>
          <binding protocol="https" bindingInformation="*:443:shop.example.test" />
          <binding protocol="http" bindingInformation="10.0.0.5:8080:" />
        </bindings>
      </site>
      <applicationDefaults applicationPool="SharedPool" />
    </sites>
  </system.applicationHost>
</configuration>
XML
printf '<configuration><appSettings><add key="theme" value="dark" /></appSettings></configuration>\r\n' \
    >"$E2E_DIR/shop/web.config"
e2e_planted "the IIS configuration files" "$host_config_file" "$E2E_DIR/shop/web.config"
e2e_setup_wine sc create W3SVC binPath= 'C:\windows\system32\svchost.exe -k iissvcs' \
    DisplayName= 'World Wide Web Publishing Service'
e2e_setup_wine reg add 'HKLM\SOFTWARE\Microsoft\InetStp' /v VersionString /d 'Version 10.0' /f
e2e_setup_wine reg add 'HKLM\SOFTWARE\Microsoft\InetStp' /v MajorVersion /t REG_DWORD /d 10 /f

# Apache: the stand-in httpd.exe, its "-V" reply and the configuration tree.
apache="$win_dir\\Apache24"
apache_dir=$E2E_DIR/Apache24
e2e_install_program "$e2e_tools/quillet_standin.exe" "$apache\\bin\\httpd.exe"
printf 'Server version: Apache/2.4.58 (Win64)\r\nServer built:   Oct 17 2023\r\nServer MPM:     WinNT\r\n -D APR_HAS_MMAP\r\n -D HTTPD_ROOT="%s"\r\n -D SERVER_CONFIG_FILE="conf/httpd.conf"\r\n' \
    "${apache//\\//}" >"$apache_dir/bin/httpd.v.out"
e2e_step "Apache's conf folders" mkdir -p "$apache_dir/conf/extra" "$apache_dir/conf/sites"
cat >"$apache_dir/conf/httpd.conf" <<CONF
Define SRVROOT "${apache//\\//}"
ServerRoot "${apache//\\//}"
Listen 8081
ServerName www.example.test:8081
ServerAdmin webmaster@example.test
DocumentRoot "${apache//\\//}/htdocs"
Alias /icons/ "${apache//\\//}/icons/"
Include conf/extra/httpd-ssl.conf
IncludeOptional conf/sites/
Include conf/httpd.conf
CONF
cat >"$apache_dir/conf/extra/httpd-ssl.conf" <<CONF
Listen 8443
<VirtualHost _default_:8443>
  ServerName secure.example.test:8443
  ServerAlias secure
  DocumentRoot "${apache//\\//}/secure"
  SSLCertificateFile "${apache//\\//}/conf/server.crt"
  SSLCertificateKeyFile "${apache//\\//}/conf/server.key"
</VirtualHost>
CONF
e2e_planted "the Apache files" "$apache_dir/bin/httpd.v.out" "$apache_dir/conf/httpd.conf" \
    "$apache_dir/conf/extra/httpd-ssl.conf"
e2e_setup_wine sc create Apache2.4 binPath= "\"$apache\\bin\\httpd.exe\" -k runservice" \
    DisplayName= 'Apache2.4'

e2e_agent -debug -store-config-files
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT")"

"$E2E_PY" - "$E2E_DIR" "${program_trusted:-no}" "$E2E_STATE"/received/* <<'PY' || e2e_fail "web-server records differ"
import glob, json, sys

where, trusted, record = sys.argv[1:4]
payload = json.load(open(record))["devices"][0]
servers = {w.get("name"): w for w in payload.get("app_webserver") or []}
errors = []
def expect(what, got, want):
    if got != want:
        errors.append(f"{what}: got {got!r}, want {want!r}")

iis = servers.get("Internet Information Services Version 10.0")
if not iis:
    errors.append(f"no IIS record among {list(servers)}")
    iis = {}
expect("IIS services", [(s.get("service_name"), s.get("service_display_name")) for s in iis.get("services") or []],
       [("W3SVC", "World Wide Web Publishing Service"), ("IISADMIN", "IIS Admin Service")])
sites = iis.get("sites") or []
expect("IIS sites", [s.get("web_site") for s in sites], ["Café Сайт 日本", "Shop"])
expect("IIS pools", [s.get("pool_name") for s in sites], ["SharedPool", "SharedPool"])
shop = sites[1] if len(sites) > 1 else {}
expect("Shop bindings", [(b.get("binding"), b.get("protocol")) for b in shop.get("bindings") or []],
       [("*:443:shop.example.test", "https"), ("10.0.0.5:8080:", "http")])
apps = shop.get("apps") or []
expect("Shop apps", [(a.get("path"), a.get("pool_name"), a.get("protocols")) for a in apps],
       [("/", "ShopPool", "http,https"), ("/api", "ApiPool", None)])
virts = [v for a in apps for v in a.get("virtual_dir") or []]
expect("Shop directories",
       [(v.get("path"), v.get("physical_path"), v.get("user_name"), v.get("logon_method")) for v in virts],
       [("/", r"C:\quillet-tests\e2e-web_servers\shop", r"CORP\shopsvc", "ClearText"),
        ("/images", r"D:\images", None, None), ("/", r"D:\api", None, "ClearText")])
web_config = (virts[0].get("xml_config_files") or {}).get("web.config", "") if virts else ""
if 'key="theme"' not in web_config:
    errors.append(f"Shop web.config not captured: {web_config!r}")
host = (iis.get("xml_config_files") or {}).get("applicationHost.config", "")
if "ShopDb" not in host or '<site name="Café Сайт 日本" id="1">' not in host or host.startswith("\ufeff"):
    errors.append(f"applicationHost.config not captured as written: {host[:200]!r}")

scores = payload["target"].get("discovery_scores") or {}
expect("IIS score", scores.get("app.webserver.iis7+"), "ok" if iis else None)
expect("IIS 6 record", "Internet Information Services (IIS6)" in servers, False)

apache = servers.get("Apache HTTP Server")
if trusted != "yes":
    # The stand-in may not run (and Wine's service list carries no program
    # paths, so no executable is found at all): no settings, no record, and a
    # score that says the service gave nothing to read.
    expect("Apache record", apache, None)
    if scores.get("app.webserver.apache") not in ("partial", "failed"):
        errors.append(f"Apache score {scores.get('app.webserver.apache')!r}")
else:
    apache = apache or {}
    expect("Apache services", [s.get("service_name") for s in apache.get("services") or []], ["Apache2.4"])
    asites = apache.get("sites") or []
    expect("Apache sites", [s.get("web_site") for s in asites],
           ["www.example.test:8081", "secure.example.test:8443"])
    main = asites[0] if asites else {}
    expect("Apache admin", main.get("server_admin"), "webmaster@example.test")
    expect("Apache main bindings", [b.get("binding") for b in main.get("bindings") or []], ["8081"])
    mapp = (main.get("apps") or [{}])[0]
    expect("Apache aliases", [v.get("path") for v in mapp.get("virtual_dir") or []], ["/", "/icons/"])
    vh = asites[1] if len(asites) > 1 else {}
    vb = (vh.get("bindings") or [{}])[0]
    expect("Apache vhost binding", (vb.get("binding"), vb.get("host")), ("_default_:8443", "secure"))
    if not (vb.get("certificate") or "").endswith("/conf/server.crt") or not (vb.get("certificate_key") or "").endswith("/conf/server.key"):
        errors.append(f"Apache certificate {vb}")
    files = sorted((apache.get("text_config_files") or {}).keys())
    expect("Apache files", len(files), 2)

# Configuration texts and the password reach neither the log nor the report.
log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
if "Tr0ub4dor" in log or "S3cret" in log or 'key="theme"' in log:
    errors.append("configuration text in the log")
if "Tr0ub4dor" in open(record).read() or "S3cret" in open(record).read():
    errors.append("a connection-string password reached the report")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
