#!/usr/bin/env python3
"""Copies a 64-bit Windows program and renames the library of its first
import to one that does not exist (same length, so nothing else moves): the
copy stays a well-formed image that the loader refuses after the process was
created. Prints the old and the new library name.

usage: pe_missing_import.py IN OUT"""
import struct
import sys


def fail(message):
    sys.stderr.write("pe_missing_import: %s\n" % message)
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    data = bytearray(open(sys.argv[1], "rb").read())
    if data[:2] != b"MZ" or len(data) < 0x40:
        fail("not an MZ image")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        fail("not a PE32+ image")
    if struct.unpack_from("<I", data, optional + 108)[0] < 2:
        fail("no import directory")
    import_rva = struct.unpack_from("<I", data, optional + 112 + 8)[0]
    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        spans.append((va, max(vsize, raw_size), raw))

    def offset(rva):
        for va, size, raw in spans:
            if va <= rva < va + size:
                return raw + rva - va
        fail("RVA %#x is in no section" % rva)

    name_at = offset(struct.unpack_from("<I", data, offset(import_rva) + 12)[0])
    end = data.index(b"\0", name_at)
    old = bytes(data[name_at:end])
    if not old.lower().endswith(b".dll") or len(old) < 5:
        fail("the first import is not a library: %r" % old)
    stem = (b"qmissing" * 8)[:len(old) - 4]
    new = stem + b".dll"
    data[name_at:end] = new
    open(sys.argv[2], "wb").write(bytes(data))
    print("%s %s" % (old.decode("ascii"), new.decode("ascii")))


if __name__ == "__main__":
    main()
