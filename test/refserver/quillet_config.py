#!/usr/bin/python3
"""Writes the agent's server connection: appends a configuration block to an
executable, or writes an encrypted configuration file.

Block layout (unsigned 32-bit little-endian lengths): URL, public key (PEM),
platform tag, a short JSON text, then the total length of the block (the
total field included). The encrypted file is a 12-byte nonce followed by the
block sealed with AES-256-GCM (16-byte tag) under the agent's configuration
key (the build's QUILLET_CONFIG_KEY, 64 hexadecimal digits).

  quillet_config.py append  --exe quillet.exe --url https://host --key-file pub.pem
                            [--platform windows_64_win7+] [--extra '{}'] [--out copy.exe]
  quillet_config.py encrypt --out agent.cfg --url https://host --key-file pub.pem
                            [--platform ...] [--extra ...] [--config-key HEX]
The configuration key may also come from the environment (QUILLET_CONFIG_KEY).
"""
import argparse
import os
import shutil
import struct
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def build_block(url, key, platform, extra):
    body = b""
    for record in (url, key, platform, extra):
        body += struct.pack("<I", len(record)) + record
    return body + struct.pack("<I", len(body) + 4)


def encrypt_block(block, key):
    nonce = os.urandom(12)
    return nonce + AESGCM(key).encrypt(nonce, block, None)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("append", "encrypt"):
        p = sub.add_parser(name)
        p.add_argument("--url", required=True)
        p.add_argument("--key-file", required=True)
        p.add_argument("--platform", default="windows_64_win7+")
        p.add_argument("--extra", default="{}")
        p.add_argument("--out")
        if name == "append":
            p.add_argument("--exe", required=True)
        else:
            p.add_argument("--config-key", default=os.environ.get("QUILLET_CONFIG_KEY", ""))
    args = parser.parse_args(argv)

    with open(args.key_file, "rb") as f:
        key_pem = f.read()
    block = build_block(args.url.encode(), key_pem, args.platform.encode(), args.extra.encode())
    if args.command == "append":
        target = args.out or args.exe
        if target != args.exe:
            shutil.copyfile(args.exe, target)
        with open(target, "ab") as f:
            f.write(block)
        return 0
    try:
        key = bytes.fromhex(args.config_key)
    except ValueError:
        key = b""
    if len(key) != 32:
        print("the configuration key must be 64 hexadecimal digits", file=sys.stderr)
        return 2
    if not args.out:
        print("--out is required", file=sys.stderr)
        return 2
    with open(args.out, "wb") as f:
        f.write(encrypt_block(block, key))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
