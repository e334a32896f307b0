#!/usr/bin/env bash
# Builds quillet.exe and runs one pass of it under Wine, printing the result
# line on standard output. The server address and key come from NVX_URL and
# NVX_KEY; when they are not set, a local key pair is generated with openssl
# and the address defaults to https://127.0.0.1:8443. Extra arguments are
# passed to quillet.exe (for example -offline or -dry-run).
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
if [ -z "${NVX_KEY:-}" ]; then
    if [ ! -f server_pub.pem ]; then
        openssl genrsa -out server_key.pem 2048 2>/dev/null
        openssl rsa -in server_key.pem -pubout -out server_pub.pem 2>/dev/null
    fi
    export NVX_KEY=server_pub.pem
else
    cp "$NVX_KEY" server_pub.pem
    export NVX_KEY=server_pub.pem
fi
export NVX_URL=${NVX_URL:-https://127.0.0.1:8443}

echo "== quillet.exe $* (in $run, NVX_URL=$NVX_URL)" >&2
set +e
wine "$build/cmd/quillet/quillet.exe" "$@"
rc=$?
set -e
echo >&2
echo "== exit code $rc; last lines of quillet.log:" >&2
tail -n 5 quillet.log >&2 2>/dev/null || true
exit $rc
