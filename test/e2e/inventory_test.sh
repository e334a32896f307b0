#!/usr/bin/env bash
# One pass of quillet.exe under Wine with uninstall entries of both registry
# views and of the user's hive (names in Cyrillic, in CJK and with <&>"), an
# extra ASCII line and a UTF-8 line (Cyrillic, CJK) in the hosts file, and a
# cloud metadata stub on 127.0.0.1 whose first answer stalls: the reference
# server receives the entries and the hosts file as written, the Google Cloud identity with its 19-digit id
# exact, and the stalled answer does not hold the pass.
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup inventory
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

export LC_ALL=C.UTF-8
reg() { (cd "$E2E_DIR" && timeout 60 wine reg "$@" >/dev/null 2>&1); }
uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall'
keys=("HKLM\\$uninstall\\QuilletE2E-Cyrillic"
      "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuilletE2E-CJK"
      "HKCU\\$uninstall\\QuilletE2E-Markup")
hosts=$WINEPREFIX/drive_c/windows/system32/drivers/etc/hosts
cleanup() {
    for key in "${keys[@]}"; do reg delete "$key" /f; done
    if [ -f "$E2E_DIR/hosts.saved" ]; then cp "$E2E_DIR/hosts.saved" "$hosts"
    elif [ -f "$E2E_DIR/hosts.none" ]; then rm -f "$hosts"; fi
    e2e_cleanup
}
trap cleanup EXIT

# Name, version and publisher of each entry; the checker below holds the same table.
add_entry() {
    e2e_setup_wine reg add "$1" /v DisplayName /d "$2" /f
    e2e_setup_wine reg add "$1" /v DisplayVersion /d "$3" /f
    e2e_setup_wine reg add "$1" /v Publisher /d "$4" /f
}
add_entry "${keys[0]}" 'Редактор «Ёж» 2' '2.1.0' 'ООО Ёлка'
add_entry "${keys[1]}" '表計算ソフト 表' '10.0.3' '株式会社テスト'
add_entry "${keys[2]}" 'Tools <&> "Quoted" %PATH% ^x' '1.0' 'A&B <Labs>'

e2e_step "the hosts file's folder" mkdir -p "$(dirname "$hosts")"
if [ -f "$hosts" ]; then e2e_step "the hosts file saved" cp "$hosts" "$E2E_DIR/hosts.saved"; else touch "$E2E_DIR/hosts.none"; fi
printf '10.11.12.13 quillet-e2e.example # <&> "%%windir%%" ^|\r\n' >>"$hosts"
# A UTF-8 line, as Windows tools write it: Cyrillic, CJK and a symbol.
printf '10.11.12.14 quillet-utf8.example # Комментарий 日本語の説明 ☃ café\r\n' >>"$hosts"
grep -q 'quillet-e2e.example' "$hosts" && grep -q 'quillet-utf8.example' "$hosts" || e2e_setup_failed "the hosts file's extra line"

# The metadata stub: the Amazon token request stalls far beyond the
# request limit, the document is missing, Azure answers a JSON error body
# without identity, Google Cloud names the instance.
meta=$E2E_DIR/metadata
e2e_step "the metadata stub's folder" mkdir -p "$meta"
cat >"$meta/routes.json" <<'JSON'
{
  "PUT /latest/api/token": {"status": 200, "body": "token-never-sent", "stall_seconds": 150},
  "GET /metadata/instance": {"status": 200, "body": "{\"error\": \"Bad request. api-version was not specified\"}"},
  "GET /computeMetadata/v1/instance/": {"status": 200, "body": "{\"id\": 7303932810123456789, \"name\": \"quillet-e2e-vm\", \"zone\": \"projects/420/zones/europe-west1-b\", \"machineType\": \"projects/420/machineTypes/e2-small\", \"unlistedKey\": \"raw-document-marker\"}"},
  "GET /computeMetadata/v1/project/": {"status": 200, "body": "{\"numericProjectId\": 420000000000000001, \"projectId\": \"quillet-e2e\", \"unlistedKey\": 1}"}
}
JSON
"$E2E_PY" "$(dirname "$0")/metadata_stub.py" --routes "$meta/routes.json" --state "$meta" \
    2>"$meta/stub.log" &
E2E_PIDS+=($!)
e2e_wait_file "the metadata stub" "$meta/port" 30 "$meta/stub.log"
export QUILLET_CLOUD_METADATA_URL=http://127.0.0.1:$(cat "$meta/port")
export QUILLET_GCP_METADATA_URL=$QUILLET_CLOUD_METADATA_URL

e2e_agent -debug -capture-host-files -use-provider-token
expect_line='{"data_collected":true,"job_queued":true,"nvx_connection":true, "payload": regular}'
[ "$(tail -n 1 "$E2E_OUT")" = "$expect_line" ] || e2e_fail "result line: $(tail -n 1 "$E2E_OUT")"
# Wine has no failover cluster namespace: one delivery, the host's, and no
# "cluster" in the result line.
[ "$(e2e_count received)" -eq 1 ] || e2e_fail "expected one delivered record, got $(e2e_count received)"

"$E2E_PY" - "$E2E_DIR" "$hosts" "$meta/requests.log" "$E2E_STATE"/received/* <<'PY' ||
import glob, json, sys

where, hosts_path, requests_path, record = sys.argv[1:5]
raw = open(record, "rb").read()
payload = json.loads(raw)["devices"][0]
errors = []

# Uninstall entries of the three places, whole and in the writer's escaping:
# UTF-8 as it stands, <, > and & as \u escapes, quotes with a backslash.
want = [("Редактор «Ёж» 2", "2.1.0", "ООО Ёлка"),
        ("表計算ソフト 表", "10.0.3", "株式会社テスト"),
        ('Tools <&> "Quoted" %PATH% ^x', "1.0", "A&B <Labs>")]
software = payload.get("software") or []
for name, version, vendor in want:
    found = [s for s in software if s.get("software") == name]
    if len(found) != 1:
        errors.append(f"software {name!r}: {len(found)} records")
        continue
    if (found[0].get("version"), found[0].get("vendor")) != (version, vendor):
        errors.append(f"software {name!r}: {found[0]}")
for text in ["Редактор «Ёж» 2", "表計算ソフト 表"]:
    if json.dumps(text, ensure_ascii=False).encode() not in raw:
        errors.append(f"{text!r} is not written as plain UTF-8")
for escaped in [rb'"Tools \u003c\u0026\u003e \"Quoted\" %PATH% ^x"', rb'"A\u0026B \u003cLabs\u003e"']:
    if escaped not in raw:
        errors.append(f"{escaped!r} not in the record")
scores = payload["target"].get("discovery_scores") or {}
# Without the cluster namespace (as on any host without the failover cluster
# feature) the cluster read is not a failure: no score, no cluster payload.
if "device.cluster" in scores:
    errors.append(f"score device.cluster: {scores['device.cluster']!r}")
if scores.get("software.list") not in ("ok", "partial"):
    errors.append(f"score software.list: {scores.get('software.list')!r}")

# The hosts file as it is written (UTF-8), byte for byte but for the blanks
# that end every command's output.
hosts = open(hosts_path, "rb").read().decode("utf-8").rstrip()
apps = [a for a in payload.get("app_generic") or [] if a.get("name") == "Windows Hosts File"]
got = apps[0].get("text_config_files", {}).get("hosts") if len(apps) == 1 else None
if got != hosts:
    errors.append(f"hosts file: delivered {got!r}, the file holds {hosts!r}")

# The cloud chain: the stalled token request is given up after its limit,
# the document asked without a token, Azure's error body passed over, Google
# Cloud's identity kept with its listed keys only and its numbers exact.
requests = [json.loads(l) for l in open(requests_path, encoding="utf-8")]
asked = [(r["method"], r["path"]) for r in requests]
want_asked = [("PUT", "/latest/api/token"),
              ("GET", "/latest/dynamic/instance-identity/document"),
              ("GET", "/metadata/instance"),
              ("GET", "/computeMetadata/v1/instance/"),
              ("GET", "/computeMetadata/v1/project/")]
if asked != want_asked:
    errors.append(f"metadata requests {asked}")
else:
    headers = [{k.lower(): v for k, v in r["headers"].items()} for r in requests]
    if headers[0].get("x-aws-ec2-metadata-token-ttl-seconds") != "21600":
        errors.append(f"token request headers {headers[0]}")
    if "x-aws-ec2-metadata-token" in headers[1]:
        errors.append("the document was asked with a token that never came")
    if headers[2].get("metadata") != "true" or headers[3].get("metadata-flavor") != "Google":
        errors.append(f"metadata headers {headers[2]} {headers[3]}")
    # The stub holds the token answer for 150 s; the pass moves on at its limit.
    waited = requests[1]["t"] - requests[0]["t"]
    if waited > 60:
        errors.append(f"the stalled token answer held the pass for {waited} s")
cloud = payload["device"].get("cloud_instance") or {}
if cloud.get("instance_id") != "7303932810123456789":
    errors.append(f"cloud instance {cloud}")
details = cloud.get("details") or {}
instance, project = details.get("instance") or {}, details.get("project") or {}
if instance.get("id") != 7303932810123456789 or "unlistedKey" in instance:
    errors.append(f"instance details {instance}")
if project.get("numericProjectId") != 420000000000000001 or "unlistedKey" in project:
    errors.append(f"project details {project}")
if b"7303932810123456789" not in raw or b"420000000000000001" not in raw:
    errors.append("64-bit numbers not written exactly")
if scores.get("device.cloud_instance") != "ok":
    errors.append(f"score device.cloud_instance: {scores.get('device.cloud_instance')!r}")

# Raw metadata documents never reach the log.
log = "".join(open(f, encoding="utf-8", errors="replace").read()
              for f in glob.glob(f"{where}/quillet*.log"))
if "raw-document-marker" in log or "Bad request. api-version" in log:
    errors.append("a metadata document is in the log")

for e in errors:
    print(e, file=sys.stderr)
if not errors:
    print(f"{len(software)} software records, hosts file of {len(hosts)} bytes, "
          f"cloud instance {cloud.get('instance_id')}, token given up after {waited} s")
sys.exit(1 if errors else 0)
PY
    e2e_fail "the delivered inventory differs"

e2e_finish
