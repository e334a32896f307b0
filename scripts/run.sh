#!/usr/bin/env bash
# Builds quillet.exe and runs one pass of it under Wine, printing the result
# line on standard output. The server address and key come from NVX_URL and
# NVX_KEY; when they are not set, the reference server of test/refserver is
# started for the pass. Extra arguments are passed to quillet.exe (for example
# -offline or -dry-run).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

build=${QUILLET_BUILD_DIR:-$top/build/windows}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-toolchain.cmake" >/dev/null
fi
cmake --build "$build" --target quillet -j "${QUILLET_JOBS:-$(nproc)}" >&2

export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
"$top/scripts/wine-prefix.sh"

# The pass runs on the prefix's C: drive, where it keeps quillet.log and
# quillet.conf between runs.
run=$WINEPREFIX/drive_c/quillet-run
mkdir -p "$run"
cd "$run"
if [ -z "${NVX_URL:-}" ]; then
    # No server given: the reference server (test/refserver) answers on
    # https://localhost with a test certificate authority that the prefix
    # trusts for the duration of the pass; what it receives is kept, decrypted,
    # in C:\quillet-run\server\received.
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    /usr/bin/python3 "$top/test/refserver/make_test_pki.py" "$run/pki" >/dev/null
    ca_file=/usr/local/share/ca-certificates/quillet-run-$$.crt
    $sudo cp "$run/pki/ca.pem" "$ca_file"
    $sudo update-ca-certificates >/dev/null 2>&1
    rm -rf "$run/server"
    mkdir -p "$run/server"
    /usr/bin/python3 "$top/test/refserver/refserver.py" --state "$run/server" \
        --private-key "$run/pki/server_key.pem" \
        --token "$(sed -n 's/^QUILLET_AGENT_TOKEN:[A-Z]*=//p' "$build/CMakeCache.txt")" \
        --tls-cert "$run/pki/tls_cert.pem" --tls-key "$run/pki/tls_key.pem" \
        2>"$run/server/server.log" &
    server_pid=$!
    trap 'kill $server_pid 2>/dev/null; $sudo rm -f "$ca_file"; $sudo update-ca-certificates >/dev/null 2>&1' EXIT
    for _ in $(seq 100); do [ -f "$run/server/port" ] && break; sleep 0.1; done
    export NVX_URL=https://localhost:$(cat "$run/server/port")
    cp "$run/pki/server_pub.pem" server_pub.pem
    export NVX_KEY=server_pub.pem
else
    cp "${NVX_KEY:?NVX_KEY names the server public key file}" server_pub.pem
    export NVX_KEY=server_pub.pem
fi

# Cloud metadata requests go to a local address, never to the providers'
# link-local one (nothing listens there: the host is reported as no cloud).
export QUILLET_CLOUD_METADATA_URL=${QUILLET_CLOUD_METADATA_URL:-http://127.0.0.1:9}
export QUILLET_GCP_METADATA_URL=${QUILLET_GCP_METADATA_URL:-http://127.0.0.1:9}
echo "== quillet.exe $* (in $run, NVX_URL=$NVX_URL)" >&2
set +e
wine "$build/cmd/quillet/quillet.exe" "$@"
rc=$?
set -e
echo >&2
echo "== exit code $rc; last lines of quillet.log:" >&2
tail -n 5 quillet.log >&2 2>/dev/null || true
if [ -n "${server_pid:-}" ]; then
    echo "== the reference server received $(ls "$run/server/received" 2>/dev/null | wc -l) payload(s) in $run/server/received" >&2
    for record in "$run"/server/received/*; do
        [ -f "$record" ] || continue
        /usr/bin/python3 - "$record" >&2 <<'PY' || true
import json, sys
for payload in json.load(open(sys.argv[1])).get("devices", []):
    d = payload.get("device", {})
    print(f"== device {d.get('name')}: {d.get('manufacturer')} {d.get('hardware')}, "
          f"{d.get('os')} {d.get('osverno')}, {d.get('memory')} MB, uuid {d.get('uuid')}")
PY
    done
fi
exit $rc
