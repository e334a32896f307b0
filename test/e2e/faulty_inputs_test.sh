#!/usr/bin/env bash
# Inputs of a pass that are wrong, each refused in words of its own while the
# pass goes on and delivers to the reference server: a -wmi-timeout that is no
# duration keeps the bound of every WMI query (with a WARNING on standard
# error and in the log), an identity file that cannot be read gives way to
# the identity derived from the machine (never an empty job_id), and a
# level-data file with a NUL byte after its document is no JSON.
source "$(dirname "$0")/refserver_lib.sh"

stamp='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
uuid='^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$'
OK='{"data_collected":true,"job_queued":true,"nvx_connection":true, "payload": regular}'
# All but the device, which every delivery names, is left out.
skip=(-skip-network -skip-mount-points -skip-parts -skip-software -skip-services -skip-service-ports
      -skip-tpm-info -skip-other-data -skip-database-info -skip-virtual-machines -skip-cluster-info)

e2e_setup faulty_inputs
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

# One pass; the delivery's level and target job_id as "LEVEL JOB_ID" in
# $delivered, empty when nothing new was received.
pass() {
    local what=$1 before
    shift
    rm -f "$E2E_DIR"/quillet*.log
    before=$(e2e_count received)
    e2e_agent -debug "${skip[@]}" "$@"
    [ "$E2E_RC" -eq 0 ] || e2e_fail "$what: exit status $E2E_RC"
    [ "$(tail -n 1 "$E2E_OUT")" = "$OK" ] || e2e_fail "$what: no delivery: $(tail -n 3 "$E2E_OUT")"
    grep -q WARNING "$E2E_OUT" && e2e_fail "$what: a warning on standard output"
    delivered=""
    if [ "$(e2e_count received)" -ne $((before + 1)) ]; then
        e2e_fail "$what: expected one more delivered record"
        return
    fi
    delivered=$("$E2E_PY" - "$(find "$E2E_STATE/received" -type f | sort | tail -n 1)" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
print(doc["level"], doc["devices"][0]["target"]["job_id"])
PY
    )
    log=$(cat "$E2E_DIR"/quillet*.log 2>/dev/null)
}

# The WMI time-out of the settings dump (none: 0, omitted).
dumped_wmi_timeout() {
    grep -o '"WMITimeout":[0-9-]*' <<<"$log" | head -n 1
}

warning_re() {
    printf '%s' "-wmi-timeout \"$1\" is not a valid duration \\(such as 90s, 2m or 1h30m, at most 2562047h\\): the WMI time-out stays 120s"
}

# A folder in the identity file's place, a misspelt time-out and level data
# that a C string's end follows.
e2e_step "a folder in the identity file's place" mkdir "$E2E_DIR/quillet.conf"
printf '{"level_data":{"state":{"level":3,"discover":{}}},"collect_db_info":false}\0' \
    >"$E2E_DIR/level.json"
e2e_planted "the level data" "$E2E_DIR/level.json"
QUILLET_LEVEL_DATA='C:\quillet-tests\e2e-faulty_inputs\level.json' \
    pass "faulty inputs" -wmi-timeout 10S
read -r level first <<<"$delivered"
[[ "$first" =~ $uuid ]] || e2e_fail "unreadable identity file: the job_id is [$first]"
grep -Eq "^${stamp}WARNING: $(warning_re 10S)\$" "$E2E_ERR" ||
    e2e_fail "no WARNING about -wmi-timeout on standard error: $(head -c 600 "$E2E_ERR")"
grep -Eq "^\[WARNING\] .*: $(warning_re 10S)\$" <<<"$log" ||
    e2e_fail "no WARNING about -wmi-timeout in the log"
[ "$(dumped_wmi_timeout)" = '"WMITimeout":120000000000' ] ||
    e2e_fail "the WMI time-out is not 120 s: [$(dumped_wmi_timeout)]"
grep -Eq 'Error reading UUI file\. read \./quillet\.conf: a folder, not a file' <<<"$log" ||
    e2e_fail "the log does not say why the identity file was not read"
[ -d "$E2E_DIR/quillet.conf" ] || e2e_fail "the folder in the identity file's place is gone"
grep -Eq "^${stamp}level data refused \(QUILLET_LEVEL_DATA=.*\): level data: not JSON: syntax error at offset 74\$" \
    "$E2E_ERR" || e2e_fail "the level data was not refused: $(head -c 600 "$E2E_ERR")"
[ "$level" = 2 ] || e2e_fail "the level data was taken: level $level"

# The next pass sends the same identity; a zero time-out asks for no limit.
pass "second pass" -wmi-timeout=0
read -r level second <<<"$delivered"
[ "$second" = "$first" ] || e2e_fail "the identity changed: [$first], then [$second]"
grep -q WARNING "$E2E_ERR" && e2e_fail "-wmi-timeout=0 was warned about: $(cat "$E2E_ERR")"
[ -z "$(dumped_wmi_timeout)" ] || e2e_fail "-wmi-timeout=0 is not 0: [$(dumped_wmi_timeout)]"

# The identity is the one a folder that the file cannot be written in gives;
# a bare number has no unit, and is no duration.
e2e_step "the folder removed" rmdir "$E2E_DIR/quillet.conf"
e2e_step "a folder in the temporary file's place" mkdir "$E2E_DIR/quillet.conf.tmp"
pass "unwritable identity file" -wmi-timeout 120
read -r level third <<<"$delivered"
[ "$third" = "$first" ] || e2e_fail "not the identity of an unwritable file: [$first], then [$third]"
grep -Eq "^${stamp}WARNING: $(warning_re 120)\$" "$E2E_ERR" ||
    e2e_fail "no WARNING about -wmi-timeout 120: $(head -c 600 "$E2E_ERR")"
[ "$(dumped_wmi_timeout)" = '"WMITimeout":120000000000' ] ||
    e2e_fail "-wmi-timeout 120: the WMI time-out is not 120 s: [$(dumped_wmi_timeout)]"

e2e_finish
