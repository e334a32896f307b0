#!/usr/bin/env python3
"""Tests of package_order.py on small source trees: an include against the
package order is caught however it is spelled (quoted or angle brackets from
the source root, quoted relative to the including file), and includes that
follow the order pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package_order.py")

# pkg/base comes first, its nested package pkg/base/late after it, pkg/top last.
PACKAGES = "set(QUILLET_PACKAGES\n    pkg/base\n    pkg/base/late\n    pkg/top\n)\n"

# Files that follow the order, in every spelling; present in every tree.
ALLOWED = {
    "pkg/base/base.h": "#pragma once\n#include <vector>\n#include \"gtest/gtest.h\"\n",
    "pkg/base/base.cpp": "#include \"base.h\"\n#include \"pkg/base/base.h\"\n",
    "pkg/base/late/late.h": "#pragma once\n#include \"../base.h\"\n",
    "pkg/base/late/late.cpp": "#include \"late.h\"\n#include <pkg/base/base.h>\n",
    "pkg/top/top.h": "#pragma once\n",
    "pkg/top/top.cpp": ("#include \"top.h\"\n#include <pkg/base/late/late.h>\n"
                        "#include \"../base/late/late.h\"\n#include \"pkg/base/base.h\"\n"
                        "#  include \"test/support/testsupport.h\"\n"),
    "test/support/testsupport.h": "#pragma once\n",
}

# A file of pkg/base with one include of a later package, and the header it
# reaches.
FORBIDDEN = [
    ("quoted from the source root", "#include \"pkg/top/top.h\"", "pkg/top/top.h"),
    ("angle brackets from the source root", "#include <pkg/top/top.h>", "pkg/top/top.h"),
    ("spaced directive", "  #  include   <pkg/top/top.h>", "pkg/top/top.h"),
    ("relative, up a directory", "#include \"../top/top.h\"", "pkg/top/top.h"),
    ("relative, into a later nested package", "#include \"late/late.h\"", "pkg/base/late/late.h"),
    ("relative, down and up again", "#include \"late/../../top/top.h\"", "pkg/top/top.h"),
]


def make_tree(root, files):
    os.makedirs(os.path.join(root, "cmake"))
    with open(os.path.join(root, "cmake", "Packages.cmake"), "w", encoding="utf-8") as f:
        f.write(PACKAGES)
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)


class PackageOrderTest(unittest.TestCase):
    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, ALLOWED)
            r = run_check(root)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr, "")

    def test_forbidden_include_of_each_spelling_fails(self):
        for name, line, header in FORBIDDEN:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, dict(ALLOWED, **{"pkg/base/bad.cpp": "// one bad include\n" + line + "\n"}))
                r = run_check(root)
                self.assertNotEqual(r.returncode, 0, f"{line!r} passed the check")
                self.assertIn("pkg/base/bad.cpp:2: ", r.stderr)
                self.assertIn(header, r.stderr)
                self.assertIn("1 include(s) against the order", r.stderr)


if __name__ == "__main__":
    unittest.main()
