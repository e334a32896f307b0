#!/usr/bin/env bash
# No configured secret reaches the log or standard error of quillet.exe under
# Wine: a level-data file that is not JSON is refused with where it breaks,
# not with the password read there; and once the run knows its secrets (the
# sudo password, the task's database logins), a line that carries one by
# accident has it masked.
. "$(dirname "$0")/lib.sh"

name=${QUILLET_E2E_NAME:-$(basename "$0" .sh)}
win_root="C:\\quillet-e2e\\$name"

e2e_case keys
e2e_step "the key pair" openssl genrsa -out private.pem 2048
e2e_step "the public key" openssl rsa -in private.pem -pubout -out key.pem
key_file=$case_dir/key.pem

# One offline pass with the level data of the case's level.json.
pass() {  # case args...
    local case=$1
    shift
    e2e_step "the key file" cp "$key_file" key.pem
    QUILLET_LEVEL_DATA="$win_root\\$case\\level.json" NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem \
        quillet -offline "$@"
    expect_eq "$case: exit code" "$rc" 0
    [ -s quillet.log ] || fail "$case: no quillet.log"
}

# Neither the log nor standard error holds the text.
expect_nowhere() {  # case text
    grep -qF -- "$2" quillet.log && fail "$1: the log holds [$2]: $(grep -F -- "$2" quillet.log | head -n 3)"
    grep -qF -- "$2" err && fail "$1: standard error holds [$2]: $(grep -F -- "$2" err | head -n 3)"
    return 0
}

# A password with a raw tab, and one with a stray backslash: the reader stops
# inside the password.
for broken in tab backslash; do
    e2e_case "not-json-$broken"
    case $broken in
        tab) pwd=$'Tab Pa55-1\tx' ;;
        backslash) pwd='Bs Pa55-2\qx' ;;
    esac
    printf '{"collect_db_info": true, "db_unpwd": [{"un_id": 1, "un": "sa", "pwd": "%s"}]}' \
        "$pwd" >level.json
    e2e_planted "the level data" level.json
    pass "not-json-$broken" -debug
    expect_match "$broken: refusal on standard error" "$(cat err)" \
        'level data refused \(QUILLET_LEVEL_DATA=.*\): level data: not JSON: syntax error at offset [0-9]+, near level data\.db_unpwd\[0\]\.pwd'
    grep -q 'level data refused' quillet.log || fail "$broken: the log holds no refusal"
    expect_nowhere "$broken" "Pa55"
done

# A valid task whose component directory is named with a database password and
# whose file filter is the sudo password: the DEBUG line that names them has
# both masked.
e2e_case known-secrets
db_pwd='Dir Pa55-3'
sudo_pwd='Sudo Pa55-4'
e2e_step "the component folder" mkdir -p "$case_dir/$db_pwd"
cat >level.json <<JSON
{"level_data": {"state": {"level": 3, "discover": {"appcomp_cfg": [
   {"appcomp_id": 5, "directory": "C:\\\\quillet-e2e\\\\$name\\\\known-secrets\\\\$db_pwd",
    "file": "$sudo_pwd", "recursion": false}]}}},
 "db_unpwd": [{"un_id": 1, "un": "sa", "pwd": "$db_pwd"}]}
JSON
e2e_planted "the level data" level.json
pass known-secrets -debug -sudo-password "$sudo_pwd"
grep -q 'level data read from ' quillet.log || fail "known-secrets: the level data was not read: $(cat err)"
line=$(grep -F 'no config files found for appcomp id: 5.' quillet.log | head -n 1)
expect_match "the component's DEBUG line" "$line" \
    '^\[DEBUG\] .*: no config files found for appcomp id: 5\. \(dir: C:\\quillet-e2e\\.*\\known-secrets\\<secret> - filter: <secret>\)$'
expect_nowhere known-secrets "Pa55"

e2e_done
