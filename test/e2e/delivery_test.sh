#!/usr/bin/env bash
# A full pass of quillet.exe under Wine against the reference server over
# HTTPS: the payload is delivered and opened by the server; -dry-run prints the
# masked document and posts nothing; -offline prints one envelope line that the
# server's key opens; failed deliveries report job_queued false.
source "$(dirname "$0")/refserver_lib.sh"

OK='{"data_collected":true,"job_queued":true,"nvx_connection":true, "payload": regular}'
NOT_QUEUED='{"data_collected":true,"job_queued":false,"nvx_connection":true, "payload": regular}'
SECRET='e2e-Sudo-Secret-42'

e2e_setup delivery
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

# Delivered and opened.
e2e_agent
grep -qxF "$OK" "$E2E_OUT" || e2e_fail "full pass: expected $OK, got: $(cat "$E2E_OUT")"
[ "$(e2e_count received)" -eq 1 ] || e2e_fail "expected one delivered record, got $(e2e_count received)"
[ "$(e2e_count rejected)" -eq 0 ] || e2e_fail "the server rejected: $(cat "$E2E_STATE"/rejected/* 2>/dev/null)"
"$E2E_PY" - "$E2E_STATE"/received/* <<'PY' || e2e_fail "delivered record has the wrong form"
import json, sys
doc = json.load(open(sys.argv[1]))
assert list(doc) == ["discoveryOptions", "job_id", "level", "devices"], list(doc)
assert doc["level"] == 2 and doc["job_id"], doc
opts = doc["discoveryOptions"]
assert opts["job_id"] == doc["job_id"] and opts["level"] == 2, opts
assert opts["platform"] == "windows" and opts["enable_resources_monitoring"] is False, opts
assert len(doc["devices"]) == 1 and isinstance(doc["devices"][0], dict), doc["devices"]
PY

# Dry run: "Data:" with the configured password masked, nothing posted.
before=$(e2e_count received)
e2e_agent -dry-run -sudo-password "$SECRET"
[ "$(head -n 1 "$E2E_OUT")" = "Data:" ] || e2e_fail "dry run: no Data: line: $(head -c 300 "$E2E_OUT")"
sed -n 2p "$E2E_OUT" | "$E2E_PY" -c 'import json,sys; json.loads(sys.stdin.read())' ||
    e2e_fail "dry run: the document is not JSON"
grep -qxF "$OK" "$E2E_OUT" || e2e_fail "dry run: no result line"
grep -q "$SECRET" "$E2E_OUT" "$E2E_ERR" "$E2E_DIR"/quillet*.log && e2e_fail "dry run: the password was shown"
[ "$(e2e_count received)" -eq "$before" ] || e2e_fail "dry run posted a record"

# Offline: one envelope line that the server's key opens, no result line, no check-in.
checkins=$(e2e_count checkins)
e2e_agent -offline
[ "$(wc -l <"$E2E_OUT")" -eq 1 ] || e2e_fail "offline: expected one line, got: $(head -c 300 "$E2E_OUT")"
grep -q '"data_collected"' "$E2E_OUT" && e2e_fail "offline: a result line was printed"
"$E2E_PY" "$E2E_TOP/test/refserver/open_envelope.py" "$E2E_DIR/pki/server_key.pem" <"$E2E_OUT" \
    >"$E2E_DIR/offline.json" || e2e_fail "offline: the envelope does not open"
grep -q '"devices":\[' "$E2E_DIR/offline.json" || e2e_fail "offline: the envelope holds no delivery record"
[ "$(e2e_count checkins)" -eq "$checkins" ] || e2e_fail "offline: the agent checked in"

# Failed deliveries.
for mode in 500 error; do
    e2e_control "{\"delivery\": \"$mode\"}"
    e2e_agent
    grep -qxF "$NOT_QUEUED" "$E2E_OUT" || e2e_fail "delivery $mode: got $(cat "$E2E_OUT")"
done

e2e_finish
