#!/usr/bin/env python3
"""Tests of package_order.py on small source trees built by the compiler the
way the project's build runs it (a compile command each, an object and its
dependency file): an include against the package order is caught in every
spelling the preprocessor takes, and includes that follow the order pass.

    package_order_test.py [CXX]   (the C++ compiler; c++ by default)"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package_order.py")
CXX = sys.argv.pop(1) if len(sys.argv) > 1 else "c++"

# pkg/base comes first, its nested package pkg/base/late after it, pkg/top last.
PACKAGES = "set(QUILLET_PACKAGES\n    pkg/base\n    pkg/base/late\n    pkg/top\n)\n"

# Files that follow the order, in every spelling; present in every tree.
ALLOWED = {
    "pkg/base/base.h": "#pragma once\n#include <cstddef>\n",
    "pkg/base/base.cpp": "#include \"base.h\"\n#include \"pkg/base/base.h\"\n",
    # A header of pkg/base that only a later package reads.
    "pkg/base/for_top.h": "#pragma once\n#include \"base.h\"\n",
    "pkg/base/late/late.h": "#pragma once\n#include \"../base.h\"\n",
    "pkg/base/late/late.cpp": "#include \"late.h\"\n#include <pkg/base/base.h>\n",
    "pkg/top/top.h": "#pragma once\n",
    "pkg/top/top.cpp": ("#include \"top.h\"\n#include <pkg/base/late/late.h>\n"
                        "#include \"../base/late/late.h\"\n#include \"pkg/base/for_top.h\"\n"),
    # Test code reads the test support, itself or through a test header.
    "pkg/top/top_test.h": "#pragma once\n#include \"test/support/testsupport.h\"\n",
    "pkg/top/top_test.cpp": "#include \"top_test.h\"\n#  include \"test/support/testsupport.h\"\n",
    "test/support/testsupport.h": "#pragma once\n",
}

# Each case adds or replaces files (a None is a symlink to the target named
# after "->"); the file the fault is told of, the header it reaches, and the
# file in between when the include is not its own.
BAD = "pkg/base/bad.cpp"
FORBIDDEN = [
    ("quoted from the source root", {BAD: "#include \"pkg/top/top.h\"\n"}, BAD, "pkg/top/top.h", None),
    ("angle brackets from the source root", {BAD: "#include <pkg/top/top.h>\n"}, BAD, "pkg/top/top.h", None),
    ("spaced directive", {BAD: "  #  include   <pkg/top/top.h>\n"}, BAD, "pkg/top/top.h", None),
    ("relative, up a directory", {BAD: "#include \"../top/top.h\"\n"}, BAD, "pkg/top/top.h", None),
    ("relative, into a later nested package", {BAD: "#include \"late/late.h\"\n"}, BAD,
     "pkg/base/late/late.h", None),
    ("relative, down and up again", {BAD: "#include \"late/../../top/top.h\"\n"}, BAD, "pkg/top/top.h", None),
    ("a comment before the directive", {BAD: "/* one */ #include \"pkg/top/top.h\"\n"}, BAD,
     "pkg/top/top.h", None),
    ("a line continuation in the name", {BAD: "#include \\\n\"pkg/top/top.h\"\n"}, BAD, "pkg/top/top.h", None),
    ("a line continuation in the directive", {BAD: "#inc\\\nlude \"pkg/top/top.h\"\n"}, BAD,
     "pkg/top/top.h", None),
    ("a macro", {BAD: "#define TOP_HEADER \"pkg/top/top.h\"\n#include TOP_HEADER\n"}, BAD, "pkg/top/top.h",
     None),
    ("the %: digraph", {BAD: "%:include \"pkg/top/top.h\"\n"}, BAD, "pkg/top/top.h", None),
    ("a byte-order mark on the first line", {BAD: "\ufeff#include \"pkg/top/top.h\"\n"}, BAD,
     "pkg/top/top.h", None),
    ("an .inc file in between", {BAD: "#include \"between.inc\"\n",
                                 "pkg/base/between.inc": "#include \"pkg/top/top.h\"\n"}, BAD,
     "pkg/top/top.h", "pkg/base/between.inc"),
    ("an .hpp file in between", {BAD: "#include \"between.hpp\"\n",
                                 "pkg/base/between.hpp": "#pragma once\n#include \"../top/top.h\"\n"}, BAD,
     "pkg/top/top.h", "pkg/base/between.hpp"),
    ("a symlink to a later package's header", {BAD: "#include \"alias.h\"\n",
                                               "pkg/base/alias.h": "->../top/top.h"}, BAD,
     "pkg/top/top.h", None),
    ("a header outside every listed package", {BAD: "#include \"other/stray.h\"\n",
                                              "other/stray.h": "#pragma once\n"}, BAD, "other/stray.h", None),
    ("the test support in product code", {BAD: "#include \"test/support/testsupport.h\"\n"}, BAD,
     "test/support/testsupport.h", None),
    ("the test support through a test header in product code",
     {BAD: "#include \"pkg/base/base_test.h\"\n",
      "pkg/base/base_test.h": "#pragma once\n#include \"test/support/testsupport.h\"\n"}, BAD,
     "test/support/testsupport.h", "pkg/base/base_test.h"),
    # Only pkg/top reads the header, so no unit of pkg/base shows its include.
    ("a header that only a later package reads", {
        "pkg/base/for_top.h": "#pragma once\n#include \"base.h\"\n#include \"pkg/top/top.h\"\n"},
     "pkg/base/for_top.h", "pkg/top/top.h", None),
    # The test support read first includes the header, so the test's own
    # include of it reads nothing more: the support is no way around the order.
    ("a header the test support read first", {
        "pkg/base/base_test.cpp": "#include \"test/support/testsupport.h\"\n#include \"pkg/top/top.h\"\n",
        "test/support/testsupport.h": "#pragma once\n#include \"pkg/top/top.h\"\n"},
     "pkg/base/base_test.cpp", "pkg/top/top.h", "test/support/testsupport.h"),
]


def make_tree(root, files):
    os.makedirs(os.path.join(root, "cmake"))
    with open(os.path.join(root, "cmake", "Packages.cmake"), "w", encoding="utf-8") as f:
        f.write(PACKAGES)
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if text.startswith("->"):
            os.symlink(text[2:], path)
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def build_tree(root, compile_units=True):
    """Writes the compile commands of every .cpp and, like the build, compiles
    each into an object with its dependency file. Returns the build dir and
    the error of a unit that does not compile (a failed set-up)."""
    build = os.path.join(root, "build")
    os.makedirs(build)
    entries = []
    for dirpath, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith(".cpp"):
                continue
            source = os.path.join(dirpath, name)
            obj = os.path.join(build, os.path.relpath(source, root).replace(os.sep, "_") + ".o")
            command = [CXX, f"-I{root}", "-std=c++20", "-o", obj, "-c", source]
            entries.append({"directory": build, "command": shlex.join(command), "file": source})
            if compile_units:
                r = subprocess.run(command[:-2] + ["-MD", "-MF", obj + ".d", "-c", source],
                                   cwd=build, capture_output=True, text=True, timeout=60)
                if r.returncode != 0:
                    return build, f"{source} does not compile: {r.stderr}"
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)
    return build, None


def check_tree(files, compile_units=True):
    """Makes, builds and checks a tree: the set-up error, or the check's run."""
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        build, error = build_tree(root, compile_units)
        if error:
            return error, None
        return None, subprocess.run([sys.executable, CHECK, root, build], capture_output=True, text=True,
                                    timeout=120)


class PackageOrderTest(unittest.TestCase):
    def checked(self, files, compile_units=True):
        error, r = check_tree(files, compile_units)
        self.assertIsNone(error, "set-up")
        return r

    def test_allowed_includes_pass(self):
        r = self.checked(ALLOWED)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")

    def expect_fault(self, r, file, header, between):
        lines = r.stderr.splitlines()
        self.assertNotEqual(r.returncode, 0, "the include passed the check")
        self.assertEqual(lines[-1], "1 include(s) against the order of cmake/Packages.cmake", r.stderr)
        self.assertEqual(len(lines), 2, r.stderr)
        self.assertTrue(lines[0].startswith(f"{file}: "), r.stderr)
        self.assertIn(header, lines[0])
        if between:
            self.assertIn(f"(through {between})", lines[0])

    def test_forbidden_include_of_each_spelling_fails(self):
        # The trees are built and checked side by side, then judged in order.
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            runs = list(pool.map(lambda case: check_tree(dict(ALLOWED, **case[1])), FORBIDDEN))
        for (name, _, file, header, between), (error, r) in zip(FORBIDDEN, runs):
            with self.subTest(name):
                self.assertIsNone(error, "set-up")
                self.expect_fault(r, file, header, between)

    def test_without_dependency_files_the_compiler_is_asked(self):
        name, files, file, header, between = next(c for c in FORBIDDEN if c[0] == "an .inc file in between")
        self.expect_fault(self.checked(dict(ALLOWED, **files), compile_units=False), file, header, between)

    def test_a_unit_the_compiler_cannot_read_fails(self):
        r = self.checked(dict(ALLOWED, **{BAD: "#include \"missing.h\"\n"}), compile_units=False)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(f"{BAD}: the compiler cannot read it", r.stderr)


if __name__ == "__main__":
    unittest.main()
