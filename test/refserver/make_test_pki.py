#!/usr/bin/python3
"""Creates the keys of one test run in DIR: a test certificate authority
(ca.pem), a TLS certificate for the name localhost signed by it
(tls_cert.pem, tls_key.pem), a second, self-signed one that nothing trusts
(untrusted_cert.pem, untrusted_key.pem), and the server's RSA key pair for
envelopes and update signatures (server_key.pem, server_pub.pem)."""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID


def write_key(path, key):
    with open(path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))


def write_cert(path, cert):
    with open(path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def leaf(issuer_name, issuer_key, key, now):
    return (x509.CertificateBuilder()
            .subject_name(name("localhost")).issuer_name(issuer_name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.SubjectAlternativeName(
                [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .sign(issuer_key, hashes.SHA256()))


def main(directory):
    os.makedirs(directory, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    ca_name = name("Quillet Test CA %d" % os.getpid())
    ca = (x509.CertificateBuilder()
          .subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1))
          .not_valid_after(now + datetime.timedelta(days=30))
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                       key_encipherment=False, data_encipherment=False,
                                       key_agreement=False, key_cert_sign=True, crl_sign=True,
                                       encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    write_cert(os.path.join(directory, "ca.pem"), ca)

    tls_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    write_key(os.path.join(directory, "tls_key.pem"), tls_key)
    write_cert(os.path.join(directory, "tls_cert.pem"), leaf(ca_name, ca_key, tls_key, now))

    other_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    write_key(os.path.join(directory, "untrusted_key.pem"), other_key)
    write_cert(os.path.join(directory, "untrusted_cert.pem"),
               leaf(name("localhost"), other_key, other_key, now))

    server_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    write_key(os.path.join(directory, "server_key.pem"), server_key)
    with open(os.path.join(directory, "server_pub.pem"), "wb") as f:
        f.write(server_key.public_key().public_bytes(
            serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
