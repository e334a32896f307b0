#!/usr/bin/env bash
# quillet.exe's command line, endings and local files under Wine.
. "$(dirname "$0")/lib.sh"

version=19.07.10.1756835544
no_connection='{"data_collected":false,"job_queued":false,"nvx_connection":false, "payload": regular}'
stamp='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '

e2e_case version
quillet -version
expect_eq "version exit code" "$rc" 0
expect_eq "version output" "$(od -An -c out | tr -s ' ')" "$(printf '%s\n' "$version" | od -An -c | tr -s ' ')"
expect_eq "version stderr" "$(cat err)" ""
[ -e quillet.log ] && fail "version created quillet.log"
[ -e quillet.conf ] && fail "version created quillet.conf"

# What a run may not need is loaded when first used: -version loads none of
# these eleven libraries (COM, WinHTTP, crypto, sockets, ODBC, the shell...).
e2e_case version-lazy-load
WINEDEBUG=+loaddll quillet -version
loaded=" $(sed -n 's/.*Loaded L"\([^"]*\)".*/\1/p' err | sed 's/.*\\//' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')"
expect_match "loader trace seen" "$loaded" ' kernel32\.dll '
for dll in winhttp secur32 ole32 oleaut32 bcrypt crypt32 ws2_32 iphlpapi shell32 odbc32 userenv; do
    case "$loaded" in *" $dll.dll "*) fail "-version loaded $dll.dll" ;; esac
done

e2e_case version-quiet
quillet -quiet --version
expect_eq "quiet version output" "$(cat out)" "$version"

e2e_case unknown-option
quillet -nosuch
expect_eq "unknown option exit code" "$rc" 2
expect_eq "unknown option stdout" "$(cat out)" ""
expect_eq "complaint" "$(head -n 1 err)" "flag provided but not defined: -nosuch"
expect_match "usage heading" "$(sed -n 2p err)" '^Usage of .*quillet\.exe:$'
expect_match "usage entry" "$(cat err)" '  -wmi-timeout string'
[ -e quillet.log ] && fail "unknown option created quillet.log"

e2e_case bad-value
quillet -device-name-format=x
expect_eq "bad value exit code" "$rc" 2
expect_eq "bad value complaint" "$(head -n 1 err)" \
    'invalid value "x" for flag -device-name-format: parse error'

for h in -h -help; do
    e2e_case "help$h"
    quillet "$h"
    expect_eq "$h exit code" "$rc" 0
    expect_eq "$h stdout" "$(cat out)" ""
    expect_match "$h usage" "$(head -n 1 err)" '^Usage of .*quillet\.exe:$'
done

e2e_case no-address
# With its directory present the logger writes its switch file there: on the
# prefix's C: drive, never in the host's /opt.
switch_dir=$WINEPREFIX/drive_c/opt/kq/configs
e2e_step "the switch file's folder" mkdir -p "$switch_dir"
rm -f "$switch_dir/nvxlogger.json"
host_switch_before=$(ls -l /opt/kq/configs/nvxlogger.json 2>/dev/null)
quillet -host https://ignored.example
expect_eq "no address exit code" "$rc" 0
expect_eq "no address result line" "$(cat out)" "$no_connection"
expect_eq "no address result line has no line end" "$(wc -c <out)" "${#no_connection}"
expect_match "no address stderr" "$(cat err)" "^${stamp}NVX KEY is not a valid file"
expect_match "no address stderr" "$(tail -n 1 err)" "^${stamp}NVX URL is not set\$"
[ -s quillet.log ] || fail "no quillet.log after a run"
[ -f "$switch_dir/nvxlogger.json" ] || fail "switch file not created on the prefix's C: drive"
expect_eq "host switch file untouched" "$(ls -l /opt/kq/configs/nvxlogger.json 2>/dev/null)" \
    "$host_switch_before"

e2e_case quiet
quillet -quiet
expect_eq "quiet exit code" "$rc" 0
expect_eq "quiet stdout bytes" "$(wc -c <out)" 0
expect_eq "quiet stderr bytes" "$(wc -c <err)" 0
[ -e quillet.log ] && fail "quiet created quillet.log"

# A configuration from the environment with a server that does not answer:
# the run ends at the check-in, with a log of its steps.
e2e_case log-lines
e2e_step "the key pair" openssl genrsa -out private.pem 2048
e2e_step "the public key" openssl rsa -in private.pem -pubout -out key.pem
NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -debug
expect_eq "check-in failed result line" "$(cat out)" "$no_connection"
expect_match "check-in failed stderr" "$(tail -n 1 err)" \
    "^${stamp}NVX server is not available: http://127.0.0.1:9\$"
[ -s quillet.log ] || fail "no quillet.log"
line_re='^\[(DEBUG|INFO|WARNING|ERROR|PANIC)\] [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2}) [^ :]+:[0-9]+: '
if [ -s quillet.log ]; then
    bad=$(grep -Evc -- "$line_re" quillet.log)
    expect_eq "log lines not in the line format" "$bad" 0
    grep -Ev -- "$line_re" quillet.log | head -n 3 >&2
fi

# Offline runs get as far as the identity: made once, then read back unchanged.
e2e_case identity
e2e_step "the key file" cp ../log-lines/key.pem .
NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
[ -f quillet.conf ] || fail "quillet.conf not created"
first=$(cat quillet.conf 2>/dev/null)
expect_match "identity" "$first" '^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$'
expect_eq "identity length (no line end)" "$(wc -c <quillet.conf)" 36
NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
# Offline: the envelope line instead of the result line.
expect_match "offline envelope line" "$(tail -n 1 out)" '^[A-Za-z0-9+/]+=*-[A-Za-z0-9+/]+=*$'
grep -q data_collected out && fail "offline printed a result line"
grep -q "\"job_id\":\"$first\"" quillet.log || fail "the identity is not the target's job_id"
expect_eq "identity after a second run" "$(cat quillet.conf)" "$first"
printf '%s\n' "$first" >quillet.conf
NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
expect_eq "hand-edited identity kept" "$(od -An -c quillet.conf | tr -s ' ')" \
    "$(printf '%s\n' "$first" | od -An -c | tr -s ' ')"
# The target's job_id is the identity alone, without the file's line end.
grep -qF "\"job_id\":\"$first\\n\"" quillet.log && fail "the file's line end is in the job_id"
# A file that holds no identity (emptied, zeroed, cut by a crash, larger
# than any identity file) gets a new one, which the next pass keeps.
for damage in empty nuls cut oversize; do
    case $damage in
        empty) : >quillet.conf ;;
        nuls) head -c 36 /dev/zero >quillet.conf ;;
        cut) printf '%s' "${first:0:20}" >quillet.conf ;;
        oversize) head -c 70000 /dev/zero | tr '\0' x >quillet.conf ;;
    esac
    NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
    # (at most 200 bytes of it: an identity has 36, and a failure prints it)
    fresh=$(head -c 200 quillet.conf 2>/dev/null)
    expect_match "$damage: new identity" "$fresh" '^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$'
    NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
    expect_eq "$damage: identity kept by the next pass" "$(head -c 200 quillet.conf 2>/dev/null)" "$fresh"
    [ -e quillet.conf.tmp ] && fail "$damage: the temporary file was left behind"
done
grep -q 'Error reading UUI file' quillet.log && fail "a file was not read: $(grep -m1 'Error reading UUI file' quillet.log)"

# A folder that does not let the identity be written (a folder holds the
# temporary file's place): every pass sends the same identity, and each
# failed write is logged with the system's reason.
e2e_case identity-unwritable
e2e_step "the key file" cp ../log-lines/key.pem .
e2e_step "the folder in the temporary file's place" mkdir quillet.conf.tmp
NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
NVX_URL=http://127.0.0.1:9 NVX_KEY=key.pem quillet -offline
[ -e quillet.conf ] && fail "quillet.conf was written"
# The target's job_id is the identity (the delivery's own job_id is new each run).
ids=$(grep -o '"target":{[^}]*' quillet.log | grep -o '"job_id":"[^"]*"' | sort | uniq -c)
expect_eq "identities of the two passes" "$(printf '%s\n' "$ids" | wc -l)" 1
expect_match "one identity for both passes" "$ids" '^ *2 "job_id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"$'
# "create ...quillet.conf.tmp: " and the system's reason.
expect_eq "write failures logged with the reason" \
    "$(grep -Ec 'Error writing UUID to file\. create .*quillet\.conf\.tmp: [A-Z]' quillet.log)" 2

e2e_done
