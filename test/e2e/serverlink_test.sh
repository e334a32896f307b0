#!/usr/bin/env bash
# quillet.exe under Wine against the reference server over HTTPS: check-in with
# the sealed token (BCrypt envelopes opened by OpenSSL), the lists reaching the
# settings, a quiet run that writes nothing even when the server sends a bad
# pattern, the encrypted configuration file written by the tool, a check-in
# failure, and a server certificate that the prefix does not trust.
source "$(dirname "$0")/refserver_lib.sh"

NO_CONNECTION='{"data_collected":false,"job_queued":false,"nvx_connection":false, "payload": regular}'

e2e_setup serverlink
e2e_trust_ca
e2e_start_server tls
e2e_make_agent
# The lists carry a software pattern that does not compile.
e2e_control '{"lists": {"lists": "{\"win_service_exact\": [\"e2e-listed-service\"], \"win_software_pattern\": [\"(unclosed\"]}",
  "ignored_service_names": ["e2e-ignored-name"], "useSoftwareFile": true, "useSoftwarePatterns": true}}'

# Check-in over HTTPS with a token the server opens.
e2e_agent -debug
checkins=$(e2e_count checkins)
[ "$checkins" -ge 1 ] || e2e_fail "no check-in arrived"
grep -q '"valid": true' "$E2E_STATE"/checkins/* || e2e_fail "check-in headers or token refused: $(cat "$E2E_STATE"/checkins/*)"
grep -q "nvxagent_windows_amd64_v$E2E_VERSION" "$E2E_STATE"/checkins/* || e2e_fail "X-NVX-Source lacks the version"
grep -q 'e2e-ignored-name' "$E2E_DIR"/quillet*.log || e2e_fail "check-in lists did not reach the settings"
grep -q 'e2e-listed-service' "$E2E_DIR"/quillet*.log || e2e_fail "lists text did not reach the settings"
grep -q "$E2E_TOKEN" "$E2E_OUT" "$E2E_ERR" "$E2E_DIR"/quillet*.log && e2e_fail "the agent token was written out"
grep -q 'Pattern error:' "$E2E_ERR" || e2e_fail "the bad pattern was not reported on standard error"

# The same pass with -quiet: delivered, and not one byte on either stream.
before=$(e2e_count received)
e2e_agent -quiet
if [ "$(e2e_count received)" -le "$before" ]; then
    e2e_fail "quiet run: nothing delivered (exit code $E2E_RC, $(e2e_count checkins) check-ins, $(e2e_count rejected) refused: $(cat "$E2E_STATE"/rejected/* 2>/dev/null | head -c 300))"
    echo "--- quiet run's standard error" >&2
    head -c 2000 "$E2E_ERR" >&2
fi
[ ! -s "$E2E_OUT" ] || e2e_fail "quiet run wrote to standard output: $(head -c 300 "$E2E_OUT")"
# Wine's loader writes its own notes ("wine: ...", such as a volume it cannot
# read) into the process's standard error; nothing else may be there.
agent_err=$(grep -av '^wine: ' "$E2E_ERR")
[ -z "$agent_err" ] || e2e_fail "quiet run wrote to standard error: $(printf '%s' "$agent_err" | head -c 300)"

# The server refuses the check-in: no connection.
e2e_control '{"checkin": "500"}'
e2e_agent
grep -qxF "$NO_CONNECTION" "$E2E_OUT" || e2e_fail "check-in answered 500: expected no connection, got: $(cat "$E2E_OUT")"

# The encrypted configuration file (GCM, written by the tool) when the
# executable carries no block.
e2e_control '{}'
e2e_step "the agent without a block" cp "$E2E_AGENT" "$E2E_EXE"
e2e_step "the encrypted configuration file" \
    "$E2E_PY" "$E2E_TOP/test/refserver/quillet_config.py" encrypt --out "$E2E_DIR/agent.cfg" \
    --url "$E2E_URL" --key-file "$E2E_DIR/pki/server_pub.pem" --config-key "$E2E_CONFIG_KEY"
before=$(e2e_count checkins)
e2e_agent -config-file agent.cfg
[ "$(e2e_count checkins)" -gt "$before" ] || e2e_fail "no check-in with the encrypted configuration file"
# Neither a block nor a usable file: no connection.
printf 'garbage-garbage' >"$E2E_DIR/bad.cfg"
e2e_agent -config-file bad.cfg
grep -qxF "$NO_CONNECTION" "$E2E_OUT" || e2e_fail "bad configuration file: got $(cat "$E2E_OUT")"

# A server certificate that nothing trusts is refused before any request.
e2e_start_server untrusted
e2e_make_agent "$E2E_URL"
e2e_agent
grep -qxF "$NO_CONNECTION" "$E2E_OUT" || e2e_fail "untrusted server: expected no connection, got: $(cat "$E2E_OUT")"
[ "$(e2e_count checkins)" -eq 0 ] || e2e_fail "a request reached the untrusted server"

e2e_finish
