#!/usr/bin/env python3
"""Tests of package_order.py on small source trees built by the compiler the
way the project's build runs it (a compile command each, an object and its
dependency file, a static archive of each package's objects): an include
against the package order is caught in every spelling the preprocessor takes
and in every unit that reads it, a symbol an archive takes from a package
outside its DEPS is caught, and what follows the order passes.

    package_order_test.py [CXX [AR NM [CC]]]   (the C++ compiler, its archiver,
                                                symbol lister and C compiler;
                                                c++, ar, nm, cc by default)"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "package_order.py")
CXX = sys.argv.pop(1) if len(sys.argv) > 1 else "c++"
AR = sys.argv.pop(1) if len(sys.argv) > 1 else re.sub(r"(clang\+\+|[gc]\+\+)$", "ar", CXX)
NM = sys.argv.pop(1) if len(sys.argv) > 1 else re.sub(r"(clang\+\+|[gc]\+\+)$", "nm", CXX)
CC = sys.argv.pop(1) if len(sys.argv) > 1 else re.sub(r"(clang|g|c)\+\+(?=[^/]*$)",
                                                      lambda m: {"clang": "clang", "g": "gcc", "c": "cc"}[m.group(1)],
                                                      CXX, count=1)

# pkg/base comes first, its nested package pkg/base/late after it, pkg/top last.
PACKAGES = "set(QUILLET_PACKAGES\n    pkg/base\n    pkg/base/late\n    pkg/top\n)\n"
# Each package's target and DEPS, as its CMakeLists.txt declares them.
TARGETS = {"pkg/base": ("q_base", ""), "pkg/base/late": ("q_late", "q_base"), "pkg/top": ("q_top", "q_late")}

# Files that follow the order, in every spelling; present in every tree.
ALLOWED = {
    # Functions, an inline function with a static and a template: every user
    # keeps its own copy of the last two.
    "pkg/base/base.h": ("#pragma once\n#include <cstddef>\nint BaseValue();\n"
                        "inline int BaseCount() { static int n; return ++n; }\n"
                        "template <class T> T Twice(T t) { return t + t; }\n"),
    "pkg/base/base.cpp": ("#include \"base.h\"\n#include \"pkg/base/base.h\"\n"
                          "int BaseValue() { return BaseCount() + Twice(1); }\n"),
    # A header of pkg/base that only a later package reads.
    "pkg/base/for_top.h": "#pragma once\n#include \"base.h\"\n",
    "pkg/base/late/late.h": "#pragma once\n#include \"../base.h\"\n",
    "pkg/base/late/late.cpp": "#include \"late.h\"\n#include <pkg/base/base.h>\n",
    "pkg/top/top.h": "#pragma once\n",
    "pkg/top/top.cpp": ("#include \"top.h\"\n#include <string>\n#include <pkg/base/late/late.h>\n"
                        "#include \"../base/late/late.h\"\n#include \"pkg/base/for_top.h\"\n"
                        "int TopValue() { return BaseValue() + BaseCount() + Twice(2) + (int)std::to_string(3).size(); }\n"),
    # A link of the build tree to a header outside the source tree, like the
    # header-only libraries' directory.
    "pkg/top/outer.cpp": "#include \"build/third_party_include/outer.h\"\n",
    "build/third_party_include/outer.h": "->../../../outside/outer.h",
    # Test code reads the test support, itself or through a test header.
    "pkg/top/top_test.h": "#pragma once\n#include \"test/support/testsupport.h\"\n",
    "pkg/top/top_test.cpp": "#include \"top_test.h\"\n#  include \"test/support/testsupport.h\"\n",
    "test/support/testsupport.h": "#pragma once\n",
}

# A header of pkg/base whose include of a later header only a reader's macro
# turns on.
CONFIG_H = "#pragma once\n#ifdef WITH_TOP\n#include \"pkg/top/top.h\"\n#endif\n"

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
    # The include is the file's in between, which holds the directive.
    ("an .inc file in between", {BAD: "#include \"between.inc\"\n",
                                 "pkg/base/between.inc": "#include \"pkg/top/top.h\"\n"},
     "pkg/base/between.inc", "pkg/top/top.h", None),
    ("an .hpp file in between", {BAD: "#include \"between.hpp\"\n",
                                 "pkg/base/between.hpp": "#pragma once\n#include \"../top/top.h\"\n"},
     "pkg/base/between.hpp", "pkg/top/top.h", None),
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
    # A header's include that a macro of a later reader turns on: its own
    # package reads it without, the later package with the macro.
    ("an include that a later reader's macro turns on", {
        "pkg/base/config.h": CONFIG_H, "pkg/base/config.cpp": "#include \"config.h\"\n",
        "pkg/top/reader.cpp": "#define WITH_TOP\n#include \"pkg/base/config.h\"\n"},
     "pkg/base/config.h", "pkg/top/top.h", None),
    # ... where the reader read the later header first, so that the header's
    # include reads nothing more.
    ("an include that a later reader's macro turns on, of a header read before", {
        "pkg/base/config.h": CONFIG_H,
        "pkg/top/reader.cpp": "#include \"pkg/top/top.h\"\n#define WITH_TOP\n#include \"pkg/base/config.h\"\n"},
     "pkg/base/config.h", "pkg/top/top.h", None),
    # ... where the reader is in no package (like a fuzz target).
    ("an include that the macro of a reader in no package turns on", {
        "pkg/base/config.h": CONFIG_H, "fuzz/reader.cpp": "#define WITH_TOP\n#include \"pkg/base/config.h\"\n"},
     "pkg/base/config.h", "pkg/top/top.h", None),
    # A copy of a later header in the build tree, or any other file there.
    ("a copy of a later header in the build tree", {
        BAD: "#include \"build/copied/top.h\"\n", "build/copied/top.h": "#pragma once\n"},
     BAD, "copied/top.h", None),
    # A C unit, and one whose own include reads nothing more.
    ("a C unit", {"pkg/base/bad.c": "#include \"pkg/top/top.h\"\n"}, "pkg/base/bad.c", "pkg/top/top.h", None),
    ("a C unit's include of a header the test support read first", {
        "pkg/base/base_test.c": "#include \"test/support/testsupport.h\"\n#include \"pkg/top/top.h\"\n",
        "test/support/testsupport.h": "#pragma once\n#include \"pkg/top/top.h\"\n"},
     "pkg/base/base_test.c", "pkg/top/top.h", "test/support/testsupport.h"),
]

# Symbols an archive takes from a package outside its DEPS: the package told
# of and the symbol.
TAKEN = [
    ("a hand-written declaration of a later package's function",
     {BAD: "int TopValue();\nint BadValue() { return TopValue(); }\n"}, "pkg/base", "TopValue()"),
    ("a function of an earlier package that DEPS leave out",
     {"pkg/top/CMakeLists.txt": "quillet_package(NAME q_top)\n"}, "pkg/top", "BaseValue()"),
]

# A definition of each kind nm tells apart: its name, the file holding it, the
# definition, the declaration a user writes by hand, a use and the symbol.
KINDS = [
    ("an initialized global", "total.cpp", "int Total = 7;\n", "extern int Total;\n", "Total", "Total"),
    ("a zero-initialized global", "zero.cpp", "int Zero;\n", "extern int Zero;\n", "Zero", "Zero"),
    ("a constant", "limit.cpp", "extern const int Limit = 3;\n", "extern const int Limit;\n", "Limit", "Limit"),
    ("a common global of a C unit", "shared.c", "int Shared;\n", "extern \"C\" int Shared;\n", "Shared",
     "Shared"),
    ("a weak function", "hook.cpp", "__attribute__((weak)) int Hook() { return 1; }\n", "int Hook();\n", "Hook()",
     "Hook()"),
    ("a weak object", "weight.cpp", "__attribute__((weak)) int Weight = 2;\n", "extern int Weight;\n", "Weight",
     "Weight"),
    ("an explicit instantiation of a function template", "thrice.cpp",
     "template <class T> T Thrice(T t) { return 3 * t; }\ntemplate int Thrice<int>(int);\n",
     "template <class T> T Thrice(T);\n", "Thrice(2)", "int Thrice<int>(int)"),
    ("a static member of an explicitly instantiated class template", "box.cpp",
     "template <class T> struct Box { static int count; };\ntemplate <class T> int Box<T>::count = 5;\n"
     "template struct Box<int>;\n", "template <class T> struct Box { static int count; };\n", "Box<int>::count",
     "Box<int>::count"),
]
# ... each defined by a later package and used by hand in an earlier one.
TAKEN += [(f"{name} of a later package", {f"pkg/top/{file}": definition,
                                           BAD: f"{declaration}int BadValue() {{ return {use}; }}\n"},
           "pkg/base", symbol)
          for name, file, definition, declaration, use, symbol in KINDS]
# A weak definition gives way to a strong one: the reference is the strong
# definition's, whatever weak one the archive or its DEPS hold. A weak
# reference defines nothing.
WEAK_HOOK = "__attribute__((weak)) int Hook() { return 1; }\n"
TAKEN += [
    ("a weak definition of the DEPS that a later package's strong one overrides",
     {"pkg/base/hook.cpp": WEAK_HOOK, "pkg/base/late/use.cpp": "int Hook();\nint LateHook() { return Hook(); }\n",
      "pkg/top/hook.cpp": "int Hook() { return 2; }\n"}, "pkg/base/late", "Hook()"),
    ("the archive's own weak definition that a later package's strong one overrides",
     {"pkg/base/hook.cpp": WEAK_HOOK, BAD: "int Hook();\nint BadValue() { return Hook(); }\n",
      "pkg/top/hook.cpp": "int Hook() { return 2; }\n"}, "pkg/base", "Hook()"),
    ("a weak reference of the DEPS to a later package's function",
     {"pkg/base/hook.cpp": "__attribute__((weak)) int Hook();\nint BaseHook() { return Hook ? Hook() : 0; }\n",
      "pkg/base/late/use.cpp": "int Hook();\nint LateHook() { return Hook(); }\n",
      "pkg/top/hook.cpp": "int Hook() { return 2; }\n"}, "pkg/base/late", "Hook()"),
]
# Every kind of definition used, through a declaration, by a later package
# that lists it in its DEPS; and a symbol that no package defines (the
# system's), which a later package only references weakly.
DEFINED_IN_THE_DEPS = dict(
    ALLOWED, **{f"pkg/base/{file}": definition for _, file, definition, _, _, _ in KINDS},
    **{"pkg/top/kinds.cpp": "".join(k[3] for k in KINDS) + "int Kinds() { return "
       + " + ".join(k[4] for k in KINDS) + "; }\n",
       "pkg/top/optional.cpp": "__attribute__((weak)) int Optional();\n"
                               "int TopOptional() { return Optional ? Optional() : 0; }\n",
       "pkg/base/optional.cpp": "int Optional();\nint BaseOptional() { return Optional(); }\n"})

# Each package's DEPS against the order, or in a cycle: the files of the
# case, and the lines told of them.
LATE_VALUE = {"pkg/base/late/value.cpp": "int LateValue() { return 2; }\n",
              BAD: "int LateValue();\nint BadValue() { return LateValue(); }\n"}
DEPS_CASES = [
    # pkg/base takes pkg/base/late's function through DEPS naming it; late
    # names nothing and pkg/top names both.
    ("a later package in DEPS", dict(LATE_VALUE, **{
        "pkg/base/CMakeLists.txt": "quillet_package(NAME q_base DEPS q_late)\n",
        "pkg/base/late/CMakeLists.txt": "quillet_package(NAME q_late)\n",
        "pkg/top/CMakeLists.txt": "quillet_package(NAME q_top DEPS q_late q_base)\n"}),
     ["pkg/base: its DEPS name q_late of pkg/base/late, which cmake/Packages.cmake lists after pkg/base"]),
    ("a package's own target in DEPS", {"pkg/base/CMakeLists.txt": "quillet_package(NAME q_base DEPS q_base)\n"},
     ["pkg/base: its DEPS name its own target q_base",
      "a cycle of DEPS: pkg/base -> pkg/base"]),
    ("a cycle through every package", dict(LATE_VALUE, **{
        "pkg/base/CMakeLists.txt": "quillet_package(NAME q_base\n    DEPS q_top)\n"}),
     ["pkg/base: its DEPS name q_top of pkg/top, which cmake/Packages.cmake lists after pkg/base",
      "a cycle of DEPS: pkg/base -> pkg/top -> pkg/base/late -> pkg/base"]),
    ("two cycles", dict(LATE_VALUE, **{
        "pkg/base/CMakeLists.txt": "quillet_package(NAME q_base DEPS q_late)\n",
        "pkg/base/late/CMakeLists.txt": "quillet_package(NAME q_late DEPS q_base q_top)\n"}),
     ["pkg/base: its DEPS name q_late of pkg/base/late, which cmake/Packages.cmake lists after pkg/base",
      "pkg/base/late: its DEPS name q_top of pkg/top, which cmake/Packages.cmake lists after pkg/base/late",
      "a cycle of DEPS: pkg/base -> pkg/base/late -> pkg/base",
      "a cycle of DEPS: pkg/base/late -> pkg/top -> pkg/base/late"]),
]


def make_tree(root, files):
    os.makedirs(os.path.join(root, "cmake"))
    with open(os.path.join(root, "cmake", "Packages.cmake"), "w", encoding="utf-8") as f:
        f.write(PACKAGES)
    os.makedirs(os.path.join(root, "..", "outside"))
    with open(os.path.join(root, "..", "outside", "outer.h"), "w", encoding="utf-8") as f:
        f.write("#pragma once\n")
    declared = {f"{pkg}/CMakeLists.txt": f"quillet_package(NAME {name}" + (f" DEPS {deps}" if deps else "") + ")\n"
                for pkg, (name, deps) in TARGETS.items()}
    for rel, text in dict(declared, **files).items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if text.startswith("->"):
            os.symlink(text[2:], path)
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(command, cwd):
    r = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=300)
    return None if r.returncode == 0 else f"{' '.join(command)} failed: {r.stderr}"


def target_of(directory):
    """The target that the directory's CMakeLists.txt names, if it has one."""
    try:
        with open(os.path.join(directory, "CMakeLists.txt"), encoding="utf-8") as f:
            m = re.search(r"quillet_package\(NAME (\S+?)[\s)]", f.read())
    except FileNotFoundError:
        return None
    return m.group(1) if m else None


def build_tree(root, compile_units=True):
    """Writes the compile commands of every .cpp and .c and, like the build,
    compiles each into an object with its dependency file (in its package's
    CMakeFiles/<target>.dir) and each package's objects but its tests' into
    the archive lib<target>.a. C units keep their tentative definitions
    common (-fcommon), so that a common symbol is among the definitions.
    Returns the build dir and the error of a step that failed (a failed
    set-up)."""
    build = os.path.join(root, "build")
    os.makedirs(build, exist_ok=True)
    with open(os.path.join(build, "CMakeCache.txt"), "w", encoding="utf-8") as f:
        f.write(f"CMAKE_NM:FILEPATH={NM}\n")
    entries, members, targets = [], {}, {}
    for dirpath, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith((".cpp", ".c")):
                continue
            source = os.path.join(dirpath, name)
            pkg = os.path.relpath(dirpath, root).replace(os.sep, "/")
            targets[pkg] = target_of(dirpath)
            obj = os.path.join(build, pkg, "CMakeFiles", f"{targets[pkg] or 'other'}.dir", name + ".o")
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            language = [CC, "-std=c11", "-fcommon"] if name.endswith(".c") else [CXX, "-std=c++20"]
            command = language + [f"-I{root}", "-o", obj, "-c", source]
            entries.append({"directory": build, "command": shlex.join(command), "file": source})
            if targets[pkg] and not name.endswith(("_test.cpp", "_test.c")):
                members.setdefault(pkg, []).append(obj)
            if compile_units:
                error = run(command[:-2] + ["-MD", "-MF", obj + ".d", "-c", source], build)
                if error:
                    return build, error
    for pkg, objects in members.items():
        if compile_units:
            error = run([AR, "rcs", os.path.join(build, pkg, f"lib{targets[pkg]}.a")] + objects, build)
            if error:
                return build, error
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)
    return build, None


def check_tree(files, compile_units=True, options=()):
    """Makes, builds and checks a tree: the set-up error, or the check's run."""
    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "src")
        make_tree(root, files)
        build, error = build_tree(root, compile_units)
        if error:
            return error, None
        return None, subprocess.run([sys.executable, CHECK, root, build] + list(options), capture_output=True,
                                    text=True, timeout=600)


def release_project(root, precompiled=None):
    """Makes root a CMake project of the tree's packages (each package's
    .cpp files but its tests in a static library of its target), whose
    Release build alone defines ONLY_IN_RELEASE; each library precompiles the
    header precompiled (a path from the source root) when one is given."""
    with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(order CXX)\n"
                "set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)\n"
                "set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n"
                "set(CMAKE_CXX_FLAGS_RELEASE \"-O2 -DONLY_IN_RELEASE\")\n"
                "function(quillet_package)\n"
                "  cmake_parse_arguments(P \"\" NAME DEPS ${ARGN})\n"
                "  file(GLOB sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\n"
                "  list(FILTER sources EXCLUDE REGEX \"_test\\\\.cpp$\")\n"
                "  add_library(${P_NAME} STATIC ${sources})\n"
                "  target_include_directories(${P_NAME} PUBLIC ${CMAKE_SOURCE_DIR})\n"
                "  target_link_libraries(${P_NAME} PUBLIC ${P_DEPS})\n"
                + (f"  target_precompile_headers(${{P_NAME}} PRIVATE ${{CMAKE_SOURCE_DIR}}/{precompiled})\n"
                   if precompiled else "") +
                "endfunction()\n"
                "include(cmake/Packages.cmake)\n"
                "foreach(dir IN LISTS QUILLET_PACKAGES)\n  add_subdirectory(${dir})\nendforeach()\n")


class PackageOrderTest(unittest.TestCase):
    def checked(self, files, compile_units=True, options=()):
        error, r = check_tree(files, compile_units, options)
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
        else:
            self.assertNotIn("(through", lines[0])

    def test_forbidden_include_of_each_spelling_fails(self):
        # The trees are built and checked side by side, then judged in order.
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            runs = list(pool.map(lambda case: check_tree(dict(ALLOWED, **case[1])), FORBIDDEN))
        for (name, _, file, header, between), (error, r) in zip(FORBIDDEN, runs):
            with self.subTest(name):
                self.assertIsNone(error, "set-up")
                self.expect_fault(r, file, header, between)

    def test_a_symbol_from_outside_the_deps_fails(self):
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            runs = list(pool.map(lambda case: check_tree(dict(ALLOWED, **case[1])), TAKEN))
        for (name, _, pkg, symbol), (error, r) in zip(TAKEN, runs):
            with self.subTest(name):
                self.assertIsNone(error, "set-up")
                lines = r.stderr.splitlines()
                self.assertNotEqual(r.returncode, 0, "the symbol passed the check")
                self.assertEqual(lines[-1], "1 symbol(s) used against the declared dependencies", r.stderr)
                self.assertEqual(len(lines), 2, r.stderr)
                self.assertTrue(lines[0].startswith(f"{pkg}: its archive uses {symbol}"), r.stderr)

    def test_a_definition_of_every_kind_in_the_deps_passes(self):
        r = self.checked(DEFINED_IN_THE_DEPS)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")

    def test_deps_against_the_order_fail(self):
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            runs = list(pool.map(lambda case: check_tree(dict(ALLOWED, **case[1])), DEPS_CASES))
        for (name, _, expected), (error, r) in zip(DEPS_CASES, runs):
            with self.subTest(name):
                self.assertIsNone(error, "set-up")
                self.assertNotEqual(r.returncode, 0, "the DEPS passed the check")
                self.assertEqual(r.stderr.splitlines(), expected + [
                    f"{len(expected)} fault(s) of the DEPS against the order of cmake/Packages.cmake"])

    def test_a_configured_tree_is_checked_without_its_objects(self):
        name, files, file, header, between = next(c for c in FORBIDDEN if c[0] == "an .inc file in between")
        r = self.checked(dict(ALLOWED, **files), compile_units=False, options=["--includes-only"])
        self.expect_fault(r, file, header, between)

    def test_a_missing_archive_fails(self):
        r = self.checked(ALLOWED, compile_units=False)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("pkg/base: no archive pkg/base/libq_base.a (build it first)", r.stderr)

    def test_a_unit_the_compiler_cannot_read_fails(self):
        r = self.checked(dict(ALLOWED, **{BAD: "#include \"missing.h\"\n"}), compile_units=False,
                         options=["--includes-only"])
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(f"{BAD}: the compiler cannot read it", r.stderr)

    def built_project(self, scratch, files, precompiled=None):
        """The source root and build dir of a CMake project of files, built."""
        cmake = shutil.which("cmake")
        if cmake is None:
            self.skipTest("no cmake")
        files = {k: v for k, v in files.items() if not k.startswith("build/") and k != "pkg/top/outer.cpp"}
        root = os.path.join(scratch, "src")
        make_tree(root, files)
        release_project(root, precompiled)
        build = os.path.join(root, "build")
        for step in ([cmake, "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                      f"-DCMAKE_CXX_COMPILER={CXX}", f"-DCMAKE_AR={shutil.which(AR) or AR}",
                      f"-DCMAKE_NM={shutil.which(NM) or NM}"],
                     [cmake, "--build", build]):
            self.assertIsNone(run(step, root), "set-up")
        return root, build

    def test_a_precompiled_header_is_read_as_no_include_of_the_unit(self):
        # Every library forces a header of the last package on its units: the
        # units of pkg/base read it without including it, and the one unit
        # that includes it itself is still told of.
        with tempfile.TemporaryDirectory() as scratch:
            root, build = self.built_project(scratch, dict(ALLOWED, **{BAD: "#include \"pkg/top/top.h\"\n"}),
                                             precompiled="pkg/top/top.h")
            with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
                self.assertIn("cmake_pch.hxx", f.read(), "set-up: no precompiled header")
            r = subprocess.run([sys.executable, CHECK, root, build], capture_output=True, text=True, timeout=600)
        self.expect_fault(r, BAD, "pkg/top/top.h", None)

    def test_an_include_of_the_release_build_only_fails(self):
        files = dict(ALLOWED, **{"pkg/base/only.h": "#pragma once\n#ifdef ONLY_IN_RELEASE\n#include \"pkg/top/top.h\"\n#endif\n",
                                 "pkg/base/only.cpp": "#include \"only.h\"\n"})
        with tempfile.TemporaryDirectory() as scratch:
            root, build = self.built_project(scratch, files)
            alone = subprocess.run([sys.executable, CHECK, root, build], capture_output=True, text=True, timeout=600)
            self.assertEqual(alone.returncode, 0, alone.stderr)
            r = subprocess.run([sys.executable, CHECK, root, build, "--also-build-type", "Release"],
                               capture_output=True, text=True, timeout=600)
        lines = r.stderr.splitlines()
        self.assertNotEqual(r.returncode, 0, "the include passed the check")
        self.assertEqual(lines[0], f"in the Release build ({build}/package_order_release):", r.stderr)
        self.assertTrue(lines[1].startswith("pkg/base/only.h: pkg/base includes pkg/top/top.h of the later package"),
                        r.stderr)


if __name__ == "__main__":
    unittest.main()
