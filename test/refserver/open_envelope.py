#!/usr/bin/python3
"""Opens envelope lines (one per line on standard input) with the server's
private key and writes each plain text as a line to standard output.

  open_envelope.py server_key.pem < lines"""
import sys

from cryptography.hazmat.primitives import serialization

sys.path.insert(0, __import__("os").path.dirname(__file__))
from refserver import EnvelopeError, open_envelope  # noqa: E402


def main(argv):
    with open(argv[0], "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    status = 0
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            sys.stdout.write(open_envelope(key, line).decode("utf-8", "replace") + "\n")
        except EnvelopeError as e:
            sys.stderr.write("cannot open: %s\n" % e)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
