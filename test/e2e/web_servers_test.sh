#!/usr/bin/env bash
# One pass of quillet.exe under Wine with the web servers' traces on the
# prefix: an IIS service, the InetStp version key and an applicationHost.config
# with a UTF-8 byte-order mark and two sites, one named in Latin, Cyrillic
# and CJK letters (the IIS WMI namespaces are missing under Wine, so the file
# is what the agent reads); it and a site's web.config hold passwords in
# attributes, connection strings, a comment, a processing instruction and
# CDATA, beside a raw ">" in attribute values and text: the reference server
# must receive both files as written, and the copies of the report that the
# pass logs and prints ("Data:") none of the passwords. And an Apache
# service whose httpd.exe is a stand-in replaying "-V" output, with an
# httpd.conf tree of Include, IncludeOptional, VirtualHost, Alias and SSL
# directives. The web-server records that the reference server receives must
# carry what those say.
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
# Every password the two files hold; none may be logged or printed.
secrets='Tr0ub4dor|Ef S3cret|P1S3cret|C0mS3cret|P00lS3cret|V1rS3cret|CdS3cret|WcS3cret|J3tS3cret|DbS3cret'
printf '\xef\xbb\xbf' >"$host_config_file"
# As Windows writes it: lines end in CR LF.
sed 's/$/\r/' >>"$host_config_file" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<?quillet-note owner="ops" password="P1S3cret"?>
<configuration>
  <!-- Password: C0mS3cret -->
  <connectionStrings>
    <add name="ShopDb" connectionString="Server=db.example.test;Database=shop;User Id=shop;Password=Tr0ub4dor" providerName="System.Data.SqlClient" />
    <add name="ShopEf" connectionString="metadata=res://*/Shop.csdl;provider connection string=&quot;data source=db;user id=shop;password=Ef S3cret;MultipleActiveResultSets=True&quot;" providerName="System.Data.EntityClient" />
  </connectionStrings>
  <system.applicationHost>
    <applicationPools>
      <add name="ShopPool">
        <processModel identityType="SpecificUser" userName="CORP\\poolsvc" password="P00lS3cret" />
      </add>
    </applicationPools>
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
          <virtualDirectory path="/" physicalPath="$win_dir\\shop" userName="CORP\\shopsvc" password="V1rS3cret" logonMethod="3" />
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
  <system.webServer>
    <rewrite>
      <rules>
        <rule name="old > new" stopProcessing="true">
          <match url="^old/(.*)" />
          <action type="Redirect" url="new/{R:1}" />
        </rule>
      </rules>
    </rewrite>
    <httpErrors>
      <error statusCode="500" path="/oops.html" />
    </httpErrors>
  </system.webServer>
  <location path="Shop">
    <description>Shop > Admin<![CDATA[ password=CdS3cret & <b>raw</b> ]]></description>
  </location>
</configuration>
XML
sed 's/$/\r/' >"$E2E_DIR/shop/web.config" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <!-- Password: WcS3cret -->
  <appSettings>
    <add key="theme" value="dark" />
    <add key="compare" value="a > b" />
  </appSettings>
  <connectionStrings>
    <add name="Jet" connectionString="Provider=Microsoft.Jet.OLEDB.4.0;Data Source=shop.mdb;Jet OLEDB:Database Password=J3tS3cret;" />
    <add name="Db" connectionString="Server=db;User ID=shop;Password=DbS3cret" />
  </connectionStrings>
  <system.web>
    <membership>
      <providers>
        <add name="members" passwordFormat="Hashed" minRequiredPasswordLength="8" enablePasswordReset="true" />
      </providers>
    </membership>
  </system.web>
</configuration>
XML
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

"$E2E_PY" - "$E2E_DIR" "${program_trusted:-no}" "$host_config_file" "$E2E_OUT" "$secrets" \
    "$E2E_STATE"/received/* <<'PY' || e2e_fail "web-server records differ"
import glob, json, sys

where, trusted, host_file, out_file, secrets, record = sys.argv[1:7]
secrets = secrets.split("|")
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
# Both files reach the server as "type" reads them: every byte as written,
# but for the byte-order mark and the white space around the text, which the
# connector takes from every command's output.
def written(path):
    data = open(path, "rb").read()
    text = data[3:].decode() if data.startswith(b"\xef\xbb\xbf") else data.decode()
    return text.strip(" \t\r\n")
web_config = (virts[0].get("xml_config_files") or {}).get("web.config") if virts else None
expect("Shop web.config as written", web_config, written(f"{where}/shop/web.config"))
host = (iis.get("xml_config_files") or {}).get("applicationHost.config")
expect("applicationHost.config as written", host, written(host_file))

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

# The passwords reach the server only inside the stored files; the log and
# the printed copy of the report ("Data:", also logged as the INFO line) hold
# none of them, though they hold the stored files' other text.
log = "".join(open(f, errors="replace").read() for f in glob.glob(f"{where}/quillet*.log"))
for w in payload.get("app_webserver") or []:
    w.pop("xml_config_files", None)
    for site in w.get("sites") or []:
        for app in site.get("apps") or []:
            for v in app.get("virtual_dir") or []:
                v.pop("xml_config_files", None)
outside_files = json.dumps(payload, ensure_ascii=False)
out = open(out_file, errors="replace").read()
printed = out.split("Data:\n", 1)[1].split("\n", 1)[0] if "Data:\n" in out else ""
api = [l.split(", data: ", 1)[-1] for l in log.split("\n") if "API Request url: " in l]
def stored_files(value):  # every stored file text of a report
    if isinstance(value, dict):
        for k, v in value.items():
            if k == "xml_config_files" and isinstance(v, dict):
                yield from (t for t in v.values() if isinstance(t, str))
            else:
                yield from stored_files(v)
    elif isinstance(value, list):
        for v in value:
            yield from stored_files(v)
for what, text in (("the printed copy", printed), ("the logged copy", api[0] if api else "")):
    try:
        files = "\n".join(stored_files(json.loads(text)))
    except ValueError as e:
        errors.append(f"{what} of the report is not JSON: {e}: {text[:200]!r}")
        continue
    if 'value="dark"' not in files or "old > new" not in files:
        errors.append(f"{what} lacks the stored files' text: {files[:200]!r}")
    for secret in secrets:
        if secret in files:
            errors.append(f"the password {secret} in {what}")
for secret in secrets:
    if secret in log:
        errors.append(f"the password {secret} in the log")
    if secret in out:
        errors.append(f"the password {secret} on standard output")
    if secret in outside_files:
        errors.append(f"the password {secret} in the report outside the stored files")
for e in errors:
    print(e, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
e2e_finish
