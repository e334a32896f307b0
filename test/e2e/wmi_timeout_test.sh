#!/usr/bin/env bash
# Every pass ends when WMI does not answer. With -wmi-timeout=1ms and =10ms
# nearly every WMI call of a pass, the queries and the method calls, is
# answered "timeout" while the engine's worker is still inside WMI. Each of
# the repeated passes must end by itself within its bound and get past the
# method call of the mount points (where a pass stayed for good while method
# calls had no bound); as the device name could not be read, it ends without
# a result line and with a log line that says why. (Should the first query
# ever answer in time, that pass delivers as usual.)
source "$(dirname "$0")/refserver_lib.sh"

# Passes per time-out; a pass that hangs costs its bound.
passes=${QUILLET_WMI_TIMEOUT_PASSES:-10}
bound=90
# The WMI work up to the method calls (the device, the network, the mount
# points and the TPM) stays; the slow commands and registry trees of the
# later collectors, which play no part here, are left out.
skip=(-skip-software -skip-services -skip-service-ports -skip-parts -skip-other-data
      -skip-database-info -skip-virtual-machines -skip-cluster-info)

e2e_setup wmi_timeout
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

ended=0
delivered=0
for wmi_timeout in 1ms 10ms; do
    for n in $(seq "$passes"); do
        pass=$E2E_DIR/pass-$wmi_timeout-$n
        e2e_step "the directory of a pass" mkdir -p "$pass"
        (cd "$pass" && timeout "$bound" wine "$E2E_EXE" -wmi-timeout="$wmi_timeout" "${skip[@]}" \
            >out.txt 2>err.txt </dev/null)
        rc=$?
        log=$(cat "$pass"/quillet*.log 2>/dev/null)
        what="pass $n at -wmi-timeout=$wmi_timeout"
        if [ "$rc" -eq 124 ]; then
            e2e_fail "$what did not end within $bound s; its log ends: $(tail -n 3 <<<"$log")"
            continue
        fi
        ended=$((ended + 1))
        [ "$rc" -eq 0 ] || e2e_fail "$what: exit status $rc"
        # Wine has no volume encryption namespace: the call fails, and is logged.
        grep -Eq 'WMI Error \(method calls\): select \* from Win32_EncryptableVolume' <<<"$log" ||
            e2e_fail "$what: the method call of Win32_EncryptableVolume is not logged"
        out=$(tr -d '\r' <"$pass/out.txt")
        if grep -q 'WMI Error: select \* from Win32_ComputerSystem , error: timeout' <<<"$log"; then
            [ -z "$out" ] || e2e_fail "$what: a result line without a device name: [$out]"
            grep -Eq 'the device name could not be read: .*Win32_ComputerSystem.*\[timeout\]' \
                <<<"$log" || e2e_fail "$what: no log line says why there is no result line"
        else
            delivered=$((delivered + 1))
            grep -q '"job_queued":true' <<<"$out" || e2e_fail "$what: named device not delivered: [$out]"
        fi
    done
done
echo "$ended of $((2 * passes)) passes ended, $delivered of them read the device name" >&2
[ "$(e2e_count received)" -eq "$delivered" ] || e2e_fail "a payload without a device name was delivered"

e2e_finish
