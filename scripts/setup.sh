#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, where missing.
set -eu
packages=(
    cmake make g++ googletest clang-format
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    wine wine64
    libboost1.81-dev nlohmann-json3-dev libz-mingw-w64-dev
    libssl-dev zlib1g-dev libcurl4-openssl-dev openssl ca-certificates
    python3 python3-cryptography
    clang libclang-rt-14-dev
    unixodbc-dev unixodbc libodbc2 odbc-postgresql postgresql-15
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "installing: ${missing[*]}" >&2
    $sudo apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
