#!/usr/bin/env bash
# The keys and the test certificate authority that every end-to-end script of
# one run shares. CTest runs "install" once before the first script and
# "remove" after the last (test/e2e/CMakeLists.txt); the scripts find the keys
# in QUILLET_E2E_PKI.
#
#   ca_fixture.sh install DIR   the keys of test/refserver/make_test_pki.py in
#                               DIR, the CA added to the host's trust store
#                               (which Wine reads), and a check that the store
#                               now holds it
#   ca_fixture.sh remove DIR    takes the CA out of the store, removes DIR
#   ca_fixture.sh check DIR     whether the store holds the CA of DIR
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
cmd=${1:?usage: ca_fixture.sh install|remove|check DIR}
dir=${2:?usage: ca_fixture.sh install|remove|check DIR}
source "$top/test/e2e/steps.sh"
store=/etc/ssl/certs/ca-certificates.crt
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The store is rebuilt under one lock for every checkout on this machine.
rebuild() {
    (flock 9 && $sudo update-ca-certificates) 9>/tmp/quillet-ca.lock
}

in_store() {
    local body
    body=$(grep -v -- '-----' "$dir/ca.pem" | tr -d '\n')
    [ -n "$body" ] && tr -d '\n' <"$store" | grep -qF -- "$body"
}

case $cmd in
install)
    # The file name is the directory's, so that checkouts side by side keep
    # their own CA and a run's "remove" finds its own.
    name=quillet-test-$(printf '%s' "$(realpath -m "$dir")" | md5sum | cut -c1-12).crt
    rm -rf "$dir"
    e2e_step "the key directory $dir" mkdir -p "$dir"
    e2e_step "the test keys" /usr/bin/python3 "$top/test/refserver/make_test_pki.py" "$dir"
    e2e_planted "the test keys" "$dir"/{ca,tls_cert,tls_key,untrusted_cert,untrusted_key,server_key,server_pub}.pem
    e2e_step "the test CA copied to the trust store" $sudo cp "$dir/ca.pem" "/usr/local/share/ca-certificates/$name"
    printf '%s\n' "/usr/local/share/ca-certificates/$name" >"$dir/installed"
    e2e_step "update-ca-certificates" rebuild
    in_store || e2e_setup_failed "the test CA installed" "$store does not hold $dir/ca.pem"
    echo "test CA installed: /usr/local/share/ca-certificates/$name"
    ;;
remove)
    if [ -f "$dir/installed" ]; then
        $sudo rm -f "$(cat "$dir/installed")"
        rebuild >/dev/null 2>&1 || { echo "update-ca-certificates failed" >&2; exit 1; }
    fi
    rm -rf "$dir"
    ;;
check)
    [ -f "$dir/installed" ] && in_store
    ;;
*) echo "usage: ca_fixture.sh install|remove|check DIR" >&2; exit 2 ;;
esac
