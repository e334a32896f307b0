#!/usr/bin/env bash
# Configures and builds one configuration: windows (quillet.exe and its tests,
# cross-compiled), native (the platform-independent code and its tests under
# the sanitizers, with the libFuzzer targets of fuzz/) or fuzz (those targets
# alone, optimised for long runs).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
config=${1:?usage: build.sh windows|native|fuzz [build-dir]}
dir=${2:-$top/build/$config}
jobs=${QUILLET_JOBS:-$(nproc)}
clang_fuzz=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILLET_FUZZ=ON)
case "$config" in
    windows) extra=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-toolchain.cmake") ;;
    # clang with the address and undefined behaviour sanitizers, and the
    # fuzzer's coverage, so that the fuzz targets link the tested code: it
    # compiles the tree in about half the time that g++ takes with them.
    native) extra=("${clang_fuzz[@]}") ;;
    # The libFuzzer targets alone, at -O1; no test programs.
    fuzz) extra=("${clang_fuzz[@]}" -DQUILLET_TESTS=OFF) ;;
    *) echo "unknown configuration $config" >&2; exit 2 ;;
esac
if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
fi
target=()
[ "$config" = fuzz ] && target=(--target quillet_fuzzers)
cmake --build "$dir" -j "$jobs" "${target[@]}"
