#!/usr/bin/env python3
"""Checks that every include of a project header follows the package order of
cmake/Packages.cmake: a file of a package includes only headers of its own
package, of packages listed before it, or of the test support. Prints each
include that points the other way and exits non-zero when there is one."""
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


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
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
                    if not m or m.group(1).startswith(shared):
                        continue
                    target = package_of(m.group(1))
                    if target is None or rank[target] <= rank[pkg]:
                        continue
                    faults.append(f"{rel}:{number}: {pkg} includes {m.group(1)} of the later package {target}")
for fault in faults:
    print(fault, file=sys.stderr)
if faults:
    print(f"{len(faults)} include(s) against the order of cmake/Packages.cmake", file=sys.stderr)
    sys.exit(1)
