#!/usr/bin/env python3
"""Checks that every include of a project header follows the package order of
cmake/Packages.cmake: a file of a package includes only headers of its own
package, of packages listed before it, or of the test support. Prints each
include that points the other way and exits non-zero when there is one.

An include is resolved to the file the compiler reads: a quoted name first
against the including file's directory, then, like a name in angle brackets,
against the include directories every target gets (the source root)."""
import os
import re
import sys

top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
with open(os.path.join(top, "cmake", "Packages.cmake"), encoding="utf-8") as f:
    listing = re.search(r"set\(QUILLET_PACKAGES(.*?)\)", f.read(), re.S)
if not listing:
    sys.exit("no package list in cmake/Packages.cmake")
order = listing.group(1).split()
rank = {pkg: i for i, pkg in enumerate(order)}
# Files outside the listed packages that any package (its tests) may use.
shared = ("test/support/",)


def package_of(path):
    """The listed package holding path (the longest matching directory)."""
    best = None
    for pkg in order:
        if path.startswith(pkg + "/") and (best is None or len(pkg) > len(best)):
            best = pkg
    return best


# The include directories of the project's targets, relative to the source
# root (cmake/QuilletPackage.cmake and test/support give every target the root).
search_dirs = ("",)
include = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def resolve(including, name, quoted):
    """The source-root-relative path of the project file an include reads, or
    None for a header outside the tree (the standard library, a dependency)."""
    dirs = [os.path.dirname(including)] if quoted else []
    for d in dirs + list(search_dirs):
        path = os.path.normpath(os.path.join(top, d, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, top).replace(os.sep, "/")
            return None if rel.startswith("../") else rel
    return None


faults = []
for pkg in order:
    root = os.path.join(top, pkg)
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), top).replace(os.sep, "/")
            if package_of(rel) != pkg:
                continue  # a file of a nested package, checked as that one
            with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    header = resolve(rel, m.group(1) or m.group(2), m.group(1) is not None)
                    if header is None or header.startswith(shared):
                        continue
                    target = package_of(header)
                    if target is None or rank[target] <= rank[pkg]:
                        continue
                    spelled = line.strip()
                    faults.append(f"{rel}:{number}: {pkg} includes {header} of the later package {target}"
                                  + ("" if spelled.endswith((f'"{header}"', f"<{header}>")) else f" ({spelled})"))
for fault in faults:
    print(fault, file=sys.stderr)
if faults:
    print(f"{len(faults)} include(s) against the order of cmake/Packages.cmake", file=sys.stderr)
    sys.exit(1)
