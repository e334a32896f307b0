#!/usr/bin/env bash
# Self-update under Wine against the reference server: a signed image (the
# agent built with another version text) replaces the executable, the old one stays
# hidden for roll-back, and the new one runs with the same arguments; a wrong
# signature, a missing signature, a short body, a stalled answer and a trickled
# answer leave the executable as it was; a signed image that cannot run
# (random bytes, a missing library) is never swapped in and the run goes on;
# nor is one that proves to be the running agent's own version.
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup self_update
e2e_trust_ca
e2e_start_server tls
# The block names a dead address; only the -host argument reaches the server,
# so a process that talks to it was started with the same arguments.
e2e_make_agent "https://localhost:1"
args=(-host "$E2E_URL")

# The second image: the same agent built with another version text
# (test/refserver builds it), with the same configuration block.
NEW_VERSION=$E2E_VERSION.next
NEXT=${QUILLET_NEXT_EXE:-$E2E_BUILD/test/refserver/quillet_next.exe}
[ -f "$NEXT" ] || e2e_setup_failed "the second image" "no $NEXT"
e2e_step "the second image's configuration block" \
    "$E2E_PY" "$E2E_TOP/test/refserver/quillet_config.py" append --exe "$NEXT" \
    --out "$E2E_DIR/new.exe" --url "https://localhost:1" \
    --key-file "$E2E_DIR/pki/server_pub.pem"
orig_sum=$(sha256sum <"$E2E_EXE")

# Seconds between the last update request of the log and the failure that
# ended it, from the log's own times (not the whole pass).
exchange_seconds() {
    local lines start end
    lines=$(cat $(ls -tr "$E2E_DIR"/quillet*.log) |
        grep -e 'Calling agent update api' -e 'Failed when hitting the api' | tail -n 2)
    start=$(printf '%s\n' "$lines" | sed -n '1{/Calling agent update api/s/^\[[A-Z]*\] \([^ ]*\) .*/\1/p}')
    end=$(printf '%s\n' "$lines" | sed -n '2{/Failed when hitting the api/s/^\[[A-Z]*\] \([^ ]*\) .*/\1/p}')
    [ -n "$start" ] && [ -n "$end" ] || { echo -1; return; }
    echo $(( $(date -d "$end" +%s) - $(date -d "$start" +%s) ))
}

version_requests() { grep -l "\"version\": *\"$1\"" "$E2E_STATE"/update_requests/* 2>/dev/null | wc -l; }

# Refused updates: the executable stays as it was, the run ends (no signature)
# or goes on (short body).
for mode in bad-signature no-signature short; do
    e2e_control "{\"update\": \"$mode\", \"update_image\": \"$E2E_DIR/new.exe\"}"
    e2e_agent "${args[@]}"
    [ "$(sha256sum <"$E2E_EXE")" = "$orig_sum" ] || e2e_fail "$mode: the executable was changed"
    [ ! -e "$E2E_DIR/.quillet.exe.old" ] || e2e_fail "$mode: a roll-back copy was made"
done
grep -q 'Signature verification error' "$E2E_DIR"/quillet*.log || e2e_fail "no verification error logged"
grep -q 'X-Signature header not found in the response' "$E2E_DIR"/quillet*.log || e2e_fail "missing signature not logged"
grep -q 'No Update, continuing to discover - code \[2000\]' "$E2E_DIR"/quillet*.log || e2e_fail "short body: no code 2000"
[ "$(version_requests "$E2E_VERSION")" -eq 3 ] || e2e_fail "expected three update requests from the old version"
grep -q '"platform": *"windows_64_win7+"' "$E2E_STATE"/update_requests/* || e2e_fail "platform tag not sent"
grep -q "\"binary_url\": *\"$E2E_URL\"" "$E2E_STATE"/update_requests/* || e2e_fail "binary_url not sent"

# A server that does not answer within the 60-second limit, and one that
# trickles the signed image a byte a second: code -3 each time, the exchange
# ends at its limit (a few seconds of margin for a loaded machine), the run
# goes on.
for mode in stall trickle; do
    e2e_control "{\"update\": \"$mode\", \"stall_seconds\": 75, \"update_image\": \"$E2E_DIR/new.exe\"}"
    before=$(cat "$E2E_DIR"/quillet*.log | grep -c 'No Update, continuing to discover - code \[-3\]')
    e2e_agent "${args[@]}"
    after=$(cat "$E2E_DIR"/quillet*.log | grep -c 'No Update, continuing to discover - code \[-3\]')
    [ "$after" -gt "$before" ] || e2e_fail "$mode: no code -3"
    took=$(exchange_seconds)
    [ "$took" -ge 58 ] && [ "$took" -le 70 ] || e2e_fail "$mode: the update exchange ended after ${took}s"
    grep -q '"data_collected"' "$E2E_OUT" || e2e_fail "$mode: the run did not go on"
    [ "$(sha256sum <"$E2E_EXE")" = "$orig_sum" ] || e2e_fail "$mode: the executable was changed"
done

# Validly signed images that cannot run: random bytes, and the new agent
# with its first import renamed to a library that does not exist (the process
# is created, then the loader gives up). Neither passes its -version run, so
# neither replaces the executable; the run delivers as without an update.
head -c 4096 /dev/urandom >"$E2E_DIR/broken.exe"
e2e_planted "the broken image" "$E2E_DIR/broken.exe"
libs=$("$E2E_PY" "$E2E_TOP/test/e2e/pe_missing_import.py" "$E2E_DIR/new.exe" "$E2E_DIR/noload.exe") ||
    e2e_setup_failed "cannot rename an import of $E2E_DIR/new.exe"
echo "noload.exe imports ${libs#* } instead of ${libs%% *}" >&2
# The premise: the good image runs its -version, the renamed one does not.
printed=$(cd "$E2E_DIR" && timeout 60 wine "$E2E_DIR/new.exe" -version </dev/null 2>/dev/null | tr -d '\r')
[ "$printed" = "$NEW_VERSION" ] || e2e_setup_failed "new.exe -version printed '$printed'"
printed=$(cd "$E2E_DIR" && timeout 60 wine "$E2E_DIR/noload.exe" -version </dev/null 2>/dev/null)
noload_rc=$?
[ "$noload_rc" -ne 0 ] && [ -z "$printed" ] ||
    e2e_setup_failed "noload.exe ran (exit $noload_rc, '$printed')"
log_count() { cat "$E2E_DIR"/quillet*.log | grep -c -e "$1"; }
served=0
for image in broken noload; do
    served=$((served + 1))
    code_before=$(log_count 'No Update, continuing to discover - code \[-5\]')
    proof_before=$(log_count 'The updated agent does not run, keeping this one')
    e2e_control "{\"update\": \"image\", \"update_times\": $served, \"update_image\": \"$E2E_DIR/$image.exe\"}"
    e2e_agent "${args[@]}"
    [ "$(log_count 'No Update, continuing to discover - code \[-5\]')" -gt "$code_before" ] ||
        e2e_fail "$image: no code -5"
    [ "$(log_count 'The updated agent does not run, keeping this one')" -gt "$proof_before" ] ||
        e2e_fail "$image: the failed proof was not logged"
    grep -q 'Starting child process with new update' "$E2E_DIR"/quillet*.log &&
        e2e_fail "$image: the image was applied"
    grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "$image: the run did not go on: $(cat "$E2E_OUT")"
    [ "$(sha256sum <"$E2E_EXE")" = "$orig_sum" ] || e2e_fail "$image: the executable was changed"
    [ ! -e "$E2E_DIR/.quillet.exe.old" ] || e2e_fail "$image: a roll-back copy was made"
    [ ! -e "$E2E_DIR/.quillet.exe.new" ] || e2e_fail "$image: the staged image was left behind"
    # The next start (no update offered) is the working agent.
    e2e_control '{"update": "none"}'
    e2e_agent "${args[@]}"
    grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "$image: the next start failed (exit $E2E_RC)"
done

# A server that keeps offering the running agent's own version (a copy of
# it, validly signed): the image proves that version with its -version run,
# is not applied, and this pass asks once and goes on to deliver. (Bounded
# at three offers, so that an agent that applied it would not loop for ever.)
e2e_step "the image of the running version" cp "$E2E_EXE" "$E2E_DIR/same.exe"
asked_before=$(version_requests "$E2E_VERSION")
code_before=$(log_count 'No Update, continuing to discover - code \[-9\]')
e2e_control "{\"update\": \"image\", \"update_times\": $((served + 3)), \"update_image\": \"$E2E_DIR/same.exe\"}"
e2e_agent "${args[@]}"
served=$((served + 1))
[ "$(version_requests "$E2E_VERSION")" -eq $((asked_before + 1)) ] ||
    e2e_fail "same version: $(( $(version_requests "$E2E_VERSION") - asked_before )) update requests, expected one"
grep -q "The update offered is version $E2E_VERSION, the version of this agent: not applied" \
    "$E2E_DIR"/quillet*.log || e2e_fail "same version: not logged"
[ "$(log_count 'No Update, continuing to discover - code \[-9\]')" -gt "$code_before" ] ||
    e2e_fail "same version: no code -9"
grep -q 'Starting child process with new update' "$E2E_DIR"/quillet*.log &&
    e2e_fail "same version: the image was applied"
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "same version: no delivery: $(cat "$E2E_OUT")"
[ "$(sha256sum <"$E2E_EXE")" = "$orig_sum" ] || e2e_fail "same version: the executable was changed"
[ ! -e "$E2E_DIR/.quillet.exe.old" ] || e2e_fail "same version: a roll-back copy was made"
[ ! -e "$E2E_DIR/.quillet.exe.new" ] || e2e_fail "same version: the staged image was left behind"

# A signed update: applied once, then the new agent asks again and runs on.
# (the images above were the first ones served)
e2e_control "{\"update\": \"image\", \"update_times\": $((served + 1)), \"update_image\": \"$E2E_DIR/new.exe\"}"
e2e_agent "${args[@]}"
grep -q '"data_collected"' "$E2E_OUT" && e2e_fail "a result line after an applied update"
for _ in $(seq 60); do
    [ "$(version_requests "$NEW_VERSION")" -ge 1 ] && break
    sleep 1
done
[ "$(version_requests "$NEW_VERSION")" -ge 1 ] || e2e_fail "the new agent did not run with the same arguments"
cmp -s "$E2E_EXE" "$E2E_DIR/new.exe" || e2e_fail "the executable was not replaced"
[ "$(sha256sum <"$E2E_DIR/.quillet.exe.old")" = "$orig_sum" ] || e2e_fail "the old executable was not kept"
attrs=$(cd "$E2E_DIR" && wine cmd.exe /c attrib .quillet.exe.old 2>/dev/null | tr -d '\r')
case $attrs in *H*) ;; *) e2e_fail "the old executable is not hidden: $attrs" ;; esac
grep -q 'Update Complete' "$E2E_DIR"/quillet*.log || e2e_fail "no Update Complete line"
# Let the new process finish before the prefix's files are removed.
sleep 3

e2e_finish
