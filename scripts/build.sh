#!/usr/bin/env bash
# Configures and builds one configuration: windows (quillet.exe and its tests,
# cross-compiled) or native (the platform-independent code under the sanitizers).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
config=${1:?usage: build.sh windows|native [build-dir]}
dir=${2:-$top/build/$config}
jobs=${QUILLET_JOBS:-$(nproc)}
case "$config" in
    windows) extra=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-toolchain.cmake") ;;
    native) extra=() ;;
    *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
fi
cmake --build "$dir" -j "$jobs"
