#!/usr/bin/env python3
"""Checks that every file of a package reads only what the package order of
cmake/Packages.cmake allows, as the compiler reports it: a file of a package
reads headers of its own package, of packages listed before it and from
outside the source tree (the standard library, dependencies); test code (a
*_test file, anything under test/ or bench/) may also read test/support/.
Prints each file read against the order and exits non-zero when there is one.

    package_order.py SOURCE_DIR BUILD_DIR

What a file reads is the compiler's own list, so every spelling the
preprocessor takes counts (comments, line continuations, macros, digraphs, a
byte-order mark, any file in between, symlinks). A translation unit's list is
the dependency file the build wrote beside its object (the compiler is asked
again when there is none, or when the source is newer). A header has its list
checked through a translation unit of its own package that reads it (its
reads are in that unit's list); a header that no such unit reads is run
through the compiler on its own with the flags of a unit that reads it. The
commands come from BUILD_DIR/compile_commands.json."""
import concurrent.futures
import functools
import json
import os
import re
import shlex
import subprocess
import sys

if len(sys.argv) != 3:
    sys.exit("usage: package_order.py SOURCE_DIR BUILD_DIR")
top = os.path.realpath(sys.argv[1])
build = os.path.realpath(sys.argv[2])
with open(os.path.join(top, "cmake", "Packages.cmake"), encoding="utf-8") as f:
    listing = re.search(r"set\(QUILLET_PACKAGES(.*?)\)", f.read(), re.S)
if not listing:
    sys.exit("no package list in cmake/Packages.cmake")
order = listing.group(1).split()
rank = {pkg: i for i, pkg in enumerate(order)}
# What the tests of every package share; it is read by test code only.
test_support = "test/support/"


def package_of(path):
    """The listed package holding path (the longest matching directory)."""
    best = None
    for pkg in order:
        if path.startswith(pkg + "/") and (best is None or len(pkg) > len(best)):
            best = pkg
    return best


def is_test(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return stem.endswith("_test") or path.startswith(("test/", "bench/"))


def project_path(directory, path):
    """The source-root-relative path of the file the compiler read (symlinks
    resolved), or None for a file outside the tree or in the build tree."""
    return project_path_of(os.path.join(directory, path))


@functools.lru_cache(maxsize=None)
def project_path_of(path):
    real = os.path.realpath(path)
    if real == build or real.startswith(build + os.sep):
        return None
    rel = os.path.relpath(real, top)
    if rel.startswith(".." + os.sep) or rel == "..":
        return None
    return rel.replace(os.sep, "/")


def parse_depfile(text):
    """The files of a make rule written by the compiler (-M, -MD)."""
    text = text.replace("\\\r\n", " ").replace("\\\n", " ")
    colon = re.search(r":(\s|$)", text)
    if not colon:
        return []
    words = re.split(r"(?<!\\)\s+", text[colon.end():].strip())
    return [re.sub(r"\\([ #\\])", r"\1", w).replace("$$", "$") for w in words if w]


class Unit:
    """A translation unit of the build: its compile command without its
    source, output and dependency-file options."""

    def __init__(self, entry):
        self.directory = entry["directory"]
        args = entry.get("arguments") or shlex.split(entry["command"])
        self.source = os.path.join(self.directory, entry["file"])
        self.output, flags, skip = None, [], False
        for i, a in enumerate(args):
            if skip:
                skip = False
            elif a == "-o":
                self.output, skip = os.path.join(self.directory, args[i + 1]), True
            elif a in ("-MF", "-MT", "-MQ"):
                skip = True
            elif a in ("-c", "-MD", "-MMD") or (i > 0 and os.path.join(self.directory, a) == self.source):
                pass
            else:
                flags.append(a)
        self.flags = flags
        self.rel = project_path(self.directory, entry["file"])

    def ask(self, source, *extra):
        """The compiler's list of what source reads, with these flags."""
        r = subprocess.run(self.flags + list(extra) + ["-M", "-w", source], cwd=self.directory,
                           capture_output=True, text=True)
        if r.returncode != 0:
            return None, r.stderr.strip().splitlines()[:1]
        return parse_depfile(r.stdout), None

    def reads(self):
        """What the unit reads: the build's dependency file, else the compiler."""
        depfile = self.output + ".d" if self.output else None
        if depfile and os.path.isfile(depfile) and os.path.getmtime(depfile) >= os.path.getmtime(self.source):
            with open(depfile, encoding="utf-8", errors="surrogateescape") as f:
                return parse_depfile(f.read()), None
        return self.ask(self.source)

    def chain(self, source, target, *extra):
        """The files between source and the first inclusion of target (-H)."""
        r = subprocess.run(self.flags + list(extra) + ["-E", "-H", "-w", "-o", os.devnull, source],
                           cwd=self.directory, capture_output=True, text=True)
        stack = []
        for line in r.stderr.splitlines():
            m = re.match(r"^(\.+) (.*)$", line)
            if not m:
                continue
            depth, path = len(m.group(1)), project_path(self.directory, m.group(2))
            del stack[depth - 1:]
            stack.append(path)
            if path == target:
                return [p for p in stack[:-1] if p]
        return []


def faults_of(rel, files):
    """The files read against the order by rel, a file of a listed package."""
    pkg, out = package_of(rel), []
    for header in sorted(set(files) - {rel}):
        if header.startswith(test_support):
            if not is_test(rel):
                out.append((header, f"product code of {pkg} includes the test support {header}"))
            continue
        target = package_of(header)
        if target is None:
            out.append((header, f"{pkg} includes {header}, which is in no package of cmake/Packages.cmake"))
        elif rank[target] > rank[pkg]:
            out.append((header, f"{pkg} includes {header} of the later package {target}"))
    return out


commands = os.path.join(build, "compile_commands.json")
if not os.path.isfile(commands):
    sys.exit(f"no {commands}: configure the build with CMAKE_EXPORT_COMPILE_COMMANDS on")
with open(commands, encoding="utf-8") as f:
    units = [u for u in (Unit(e) for e in json.load(f)) if u.rel and package_of(u.rel)]

jobs = os.cpu_count() or 2
faults, failures = [], []
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    readers = {}  # a header of a listed package -> the units that read it
    checked = []  # (unit, the file given to the compiler, its extra flags, its path, what it reads)
    for unit, (files, error) in zip(units, pool.map(Unit.reads, units)):
        if error is not None:
            failures.append(f"{unit.rel}: the compiler cannot read it: {' '.join(error)}")
            continue
        files = {p for p in (project_path(unit.directory, d) for d in files) if p}
        checked.append((unit, unit.source, (), unit.rel, files))
        for header in files - {unit.rel}:
            if package_of(header):
                readers.setdefault(header, []).append(unit)

    # A header is covered by a unit of its own package that reads it (a
    # product unit, when the header is product code).
    alone = []
    for header, units_reading in sorted(readers.items()):
        if not any(package_of(u.rel) == package_of(header) and (is_test(header) or not is_test(u.rel))
                   for u in units_reading):
            alone.append((header, units_reading[0]))
    asked = pool.map(lambda a: a[1].ask(os.path.join(top, a[0]), "-x", "c++"), alone)
    for (header, unit), (files, error) in zip(alone, asked):
        if error is not None:
            failures.append(f"{header}: the compiler cannot read it on its own: {' '.join(error)}")
            continue
        files = {p for p in (project_path(unit.directory, d) for d in files) if p}
        checked.append((unit, os.path.join(top, header), ("-x", "c++"), header, files))

    found = [(unit, source, extra, rel, header, text)
             for unit, source, extra, rel, files in checked for header, text in faults_of(rel, files)]
    chains = pool.map(lambda f: f[0].chain(f[1], f[4], *f[2]), found)
    for (_, _, _, rel, _, text), chain in zip(found, chains):
        faults.append(f"{rel}: {text}" + (f" (through {', '.join(chain)})" if chain else ""))

for line in failures + sorted(set(faults)):
    print(line, file=sys.stderr)
if faults:
    print(f"{len(set(faults))} include(s) against the order of cmake/Packages.cmake", file=sys.stderr)
if faults or failures:
    sys.exit(1)
