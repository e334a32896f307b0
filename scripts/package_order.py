#!/usr/bin/env python3
"""Checks that every file of a package reads only what the package order of
cmake/Packages.cmake allows, and that every package's archive uses only what
its declared dependencies define. Prints each fault and exits non-zero when
there is one.

    package_order.py SOURCE_DIR BUILD_DIR [--includes-only] [--also-build-type TYPE]

The includes, as the compiler reports them. Every translation unit of
BUILD_DIR/compile_commands.json in the source tree is preprocessed with its own
command (-E -dI: the file entered at each #include, and every #include the
preprocessor takes, also one that reads nothing because its file was read
before), so a header is checked in every unit that reads it, with that unit's
macros and that configuration's flags; the forced include of a precompiled
header is left out of the command, so that a unit is read by its own includes
(the header it forces is one of them) and by nothing else. Each include is held to the file that
holds the directive, or, when that file is in no package (the test support, a
file outside the tree), to the nearest file above it that is: a file of a
package reads headers of its own package and of packages listed before it,
and files outside the source tree (the standard library, dependencies); only
test code (a *_test file, anything under test/ or bench/) reads test/support/.
A file under the build tree is read only through a link to a file outside the
source tree (the header-only libraries): the build generates no headers, so
any other is a copy or a stray. A file of the tree in no listed package is a
fault, unless the compiler found it in a system directory: a stand-in for a
standard header (fuzz/compat), read as one.

The DEPS, as the packages' CMakeLists.txt state them: a package's DEPS name
only packages that cmake/Packages.cmake lists before it (so never itself), and
no DEPS make a cycle; each cycle is told with its packages in order.

The archives, as the linker would answer. Each package's static archive may
leave undefined only symbols that its own DEPS (in its CMakeLists.txt, and
theirs, transitively) or the system and third-party libraries define: a symbol
it uses whose definers are other packages' archives only is a fault. The
definers of a symbol are the archives that the linker takes it from: those
defining it strongly (a function, a variable, a constant) where there are any,
else those defining it weakly (a weak definition, an explicit or inline
instantiation, a unique or common symbol, a COMDAT copy), because a weak
definition gives way to a strong one; a weak reference defines nothing.
--includes-only skips the DEPS and the archives (for a build tree that is
configured and not built).

--also-build-type TYPE checks the includes of that build type of the same
configuration as well: BUILD_DIR/package_order_TYPE is configured (not built)
with the build's compilers, toolchain and QUILLET_* options, and its units are
preprocessed with their own commands."""
import concurrent.futures
import functools
import json
import os
import re
import shlex
import subprocess
import sys

args, includes_only, also = [], False, None
argv = iter(sys.argv[1:])
for a in argv:
    if a == "--includes-only":
        includes_only = True
    elif a == "--also-build-type":
        also = next(argv, None)
    else:
        args.append(a)
if len(args) != 2 or (also is not None and not re.fullmatch(r"\w+", also)):
    sys.exit("usage: package_order.py SOURCE_DIR BUILD_DIR [--includes-only] [--also-build-type TYPE]")
top = os.path.realpath(args[0])
build = os.path.realpath(args[1])
with open(os.path.join(top, "cmake", "Packages.cmake"), encoding="utf-8") as f:
    listing = re.search(r"set\(QUILLET_PACKAGES(.*?)\)", f.read(), re.S)
if not listing:
    sys.exit("no package list in cmake/Packages.cmake")
order = listing.group(1).split()
rank = {pkg: i for i, pkg in enumerate(order)}
# What the tests of every package share; it is read by test code only.
test_support = "test/support/"
jobs = os.cpu_count() or 2


@functools.lru_cache(maxsize=None)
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


class Place:
    """Where a file that the compiler read is: rel is its source-root-relative
    path (symlinks resolved) for a file of the source tree, in_build tells a
    file of the build tree; a file outside both has neither."""

    def __init__(self, real):
        self.in_build = real == build or real.startswith(build + os.sep)
        rel = os.path.relpath(real, top).replace(os.sep, "/")
        self.rel = None if self.in_build or rel == ".." or rel.startswith("../") else rel
        self.name = os.path.relpath(real, build).replace(os.sep, "/") if self.in_build else rel
        self.package = package_of(self.rel) if self.rel else None


@functools.lru_cache(maxsize=None)
def place_of(path):
    return Place(os.path.realpath(path))


# The compiler's own pseudo-files (<built-in>, <command-line>).
outside = Place("/")


def fault_of(holder, target):
    """The rule that holder, a file of a package, breaks by reading target."""
    pkg = holder.package
    if target.in_build:
        return (f"{pkg} includes {target.name} of the build tree, which generates no headers "
                "(a copy of a source file or a stray one)")
    if target.rel is None or target.rel == holder.rel:
        return None
    if target.rel.startswith(test_support):
        return None if is_test(holder.rel) else f"product code of {pkg} includes the test support {target.rel}"
    if target.package is None:
        return f"{pkg} includes {target.rel}, which is in no package of cmake/Packages.cmake"
    if rank[target.package] > rank[pkg]:
        return f"{pkg} includes {target.rel} of the later package {target.package}"
    return None


MARKER = re.compile(rb'# \d+ "((?:[^"\\]|\\.)*)"((?: [1-4])*)\s*$')
DIRECTIVE = re.compile(rb"#\s*(include|include_next|import)\s*([<\"])(.*?)[>\"]")


def unescape(name):
    return re.sub(rb"\\(.)", rb"\1", name).decode("utf-8", "surrogateescape")


class Unit:
    """A translation unit of the build: its compile command without its
    source, output and dependency-file options."""

    def __init__(self, entry):
        self.directory = entry["directory"]
        args = without_precompiled(entry.get("arguments") or shlex.split(entry["command"]))
        self.source = os.path.join(self.directory, entry["file"])
        self.output, flags, skip = None, [], False
        for i, a in enumerate(args):
            if skip:
                skip = False
            elif a == "-o":
                self.output, skip = os.path.normpath(os.path.join(self.directory, args[i + 1])), True
            elif a in ("-MF", "-MT", "-MQ"):
                skip = True
            elif a in ("-c", "-MD", "-MMD") or (i > 0 and os.path.join(self.directory, a) == self.source):
                pass
            else:
                flags.append(a)
        self.flags = flags
        self.place = place_of(self.source)
        self.language = "c" if self.source.endswith(".c") else "c++"

    def search_dirs(self):
        """The compiler's directories for "..." and for <...> includes."""
        key = tuple(f for f in self.flags if not f.startswith(("-D", "-U", "-W", "-O", "-g", "-f")))
        return search_dirs_of(key, self.directory, self.language)

    def resolve(self, includer, kind, name, is_next, directive):
        """The file an #include names that the compiler did not enter (its
        file was read before): found as the compiler finds it."""
        quote, bracket = self.search_dirs()
        return find_include(quote, bracket, os.path.dirname(includer), kind, name, is_next and includer)

    def includes(self):
        """Every include of the unit: (the files open at the directive, from the
        unit's source to the file holding it, the file included), and the
        compiler's error, if it cannot read the unit."""
        r = subprocess.run(self.flags + ["-E", "-dI", "-w", "-o", "-", self.source], cwd=self.directory,
                           capture_output=True)
        if r.returncode != 0:
            return None, r.stderr.decode("utf-8", "replace").strip().splitlines()[:1]
        stack, names, events, pending, stand_ins = [self.place], [self.source], [], None, set()

        def settle(include):
            # An include that entered no file: the file it names, found as the
            # compiler finds it, counts as read at that point; False where none is.
            found = self.resolve(*include)
            if found is None:
                return False
            found = place_of(found)
            events.append((tuple(stack), outside if found in stand_ins else found))
            return True

        for line in directive_lines(r.stdout):
            m = MARKER.match(line)
            flags = m.group(2).split() if m else ()
            if b"1" in flags:
                name = unescape(m.group(1))
                path = os.path.join(self.directory, name)
                place = outside if name.startswith("<") else place_of(path)
                if b"3" in flags and place.rel and place.package is None:
                    # Found in a system directory and in no package: a stand-in
                    # for a standard header (fuzz/compat), read as one.
                    stand_ins.add(place)
                if place in stand_ins:
                    place = outside
                if pending is not None:
                    events.append((tuple(stack), place))
                    pending = None
                stack.append(place)
                names.append(path)
                continue
            if m and b"2" not in flags:
                continue  # a line number of the file it is in
            if pending is not None:
                # The include entered nothing: its file was read before.
                if not settle(pending):
                    return None, [f"cannot find the file of {pending[4]} in {pending[0]}"]
                pending = None
            if m:
                if len(stack) > 1:
                    stack.pop()
                    names.pop()
                continue
            d = DIRECTIVE.match(line)
            if d:
                pending = (names[-1], d.group(2).decode(), unescape(d.group(3)), d.group(1) == b"include_next",
                           line.decode("utf-8", "replace"))
        if pending is not None and not settle(pending):
            return None, [f"cannot find the file of {pending[4]} in {pending[0]}"]
        return events, None


PRECOMPILED = re.compile(r"cmake_pch(_\w+)?\.hxx(\.gch|\.pch)?")


def without_precompiled(args):
    """A compile command without the forced include of the build's precompiled
    header (CMake's cmake_pch.hxx: "-include FILE" for GCC, "-Xclang
    -include[-pch] -Xclang FILE" for clang), so that a unit is read by its own
    includes only."""
    def precompiled(k):
        return k < len(args) and PRECOMPILED.fullmatch(os.path.basename(args[k])) is not None

    out, i = [], 0
    while i < len(args):
        if args[i] == "-include" and precompiled(i + 1):
            i += 2
        elif args[i] == "-Xclang" and args[i + 1:i + 3] in (["-include", "-Xclang"], ["-include-pch", "-Xclang"]) \
                and precompiled(i + 3):
            i += 4
        else:
            out.append(args[i])
            i += 1
    return out


def directive_lines(data):
    """The lines of preprocessed output that start with "#"."""
    k = data.find(b"\n#")
    i = 0 if data.startswith(b"#") else (k + 1 if k >= 0 else -1)
    while i >= 0:
        end = data.find(b"\n", i)
        if end < 0:
            yield data[i:]
            return
        yield data[i:end]
        k = data.find(b"\n#", end)
        i = k + 1 if k >= 0 else -1


@functools.lru_cache(maxsize=None)
def find_include(quote, bracket, includer_dir, kind, name, next_after):
    """The file the compiler takes for an include of name: the including
    file's directory first for "name", then the "..." directories, then the
    <...> ones; #include_next goes on after the directory of the including
    file (next_after)."""
    if os.path.isabs(name):
        return name if os.path.isfile(name) else None
    chain = ([includer_dir] + list(quote) if kind == '"' else []) + list(bracket)
    if next_after:
        found = [i for i, d in enumerate(chain) if next_after.startswith(d.rstrip("/") + "/")]
        chain = chain[found[0] + 1:] if found else chain
    for d in chain:
        path = os.path.join(d, name)
        if os.path.isfile(path):
            return path
    return None


@functools.lru_cache(maxsize=None)
def search_dirs_of(flags, directory, language):
    r = subprocess.run(list(flags) + ["-E", "-v", "-x", language, "-o", os.devnull, os.devnull], cwd=directory,
                       capture_output=True, text=True)
    quote, bracket, into = [], [], None
    for line in r.stderr.splitlines():
        if line.startswith('#include "..."'):
            into = quote
        elif line.startswith("#include <...>"):
            into = bracket
        elif line.startswith("End of search list"):
            into = None
        elif into is not None and line.startswith(" "):
            into.append(os.path.join(directory, line.strip().removesuffix(" (framework directory)")))
    return tuple(quote), tuple(bracket)


def include_faults(unit, events):
    """(holder, rule, the files in between, the unit) of each include against
    the order: an include is held to the nearest file of a package above it
    that breaks a rule by it."""
    out = []
    for stack, target in events:
        if target.rel is None and not target.in_build:
            continue
        for i in range(len(stack) - 1, -1, -1):
            holder = stack[i]
            if holder.package is None:
                continue
            rule = fault_of(holder, target)
            if rule:
                between = [p.name for p in stack[i + 1:] if p.rel or p.in_build]
                out.append((holder.rel, rule, tuple(between), unit.place.name))
                break
    return out


# The archives ---------------------------------------------------------------

def declared_packages():
    """Each package's target, its directory and the targets of its DEPS."""
    out = {}
    for pkg in order:
        path = os.path.join(top, pkg, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        call = re.search(r"quillet_package\((.*?)\)", text, re.S)
        if not call:
            continue
        words, name, deps, into = call.group(1).split(), None, [], None
        for i, w in enumerate(words):
            if w in ("NAME", "DEPS", "TEST_DEPS", "WINDOWS_ONLY"):
                into = w
            elif into == "NAME":
                name, into = w, None
            elif into == "DEPS":
                deps.append(w)
        if name:
            out[name] = (pkg, deps)
    return out


# PE/COFF's weak definition: nm shows the symbol as a weak reference (w) and
# its default as .weak.<symbol>.<a symbol of the member>, absolute (A) where
# there is none.
WEAK_DEFAULT = ".weak."


def symbols_of(nm, archive):
    """(symbols defined strongly, defined weakly, used and not defined strongly)
    by the members of archive, or the error of nm."""
    r = subprocess.run([nm, "-P", "-g", archive], capture_output=True, text=True)
    if r.returncode != 0:
        return None, r.stderr.strip().splitlines()[:1]
    strong, weak, undefined, references, defaults = set(), set(), set(), set(), set()
    for line in r.stdout.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "wv":
            references.add(name)  # a weak reference, which needs no definition
        elif name.startswith(WEAK_DEFAULT):
            if kind != "A":
                defaults.add(name[len(WEAK_DEFAULT):])
        elif kind in "WVuC":
            # Weak, unique and common definitions: a weak function or object,
            # an explicit instantiation, or the copy every user of an inline
            # function, template or static member makes.
            weak.add(name)
        else:
            strong.add(name)
    defaulted = {d[:i] for d in defaults for i, c in enumerate(d) if c == "."}
    weak |= references & defaulted
    copies = strong & comdat_symbols(nm, archive)
    strong -= copies
    return (strong, weak | copies, undefined - strong), None


def cache_entries():
    """The entries of the build's CMakeCache.txt: name -> (type, value)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            return {m.group(1): (m.group(2), m.group(3))
                    for m in re.finditer(r"^([A-Za-z_][\w.+-]*):([A-Z]+)=(.*)$", f.read(), re.M)}
    except OSError:
        return {}


def cache_value(name):
    return cache_entries().get(name, (None, None))[1]


def comdat_symbols(nm, archive):
    """Symbols of archive defined in COMDAT sections: PE/COFF's copies of
    inline functions and templates, which nm shows as plain definitions."""
    objdump = cache_value("CMAKE_OBJDUMP") or re.sub(r"nm(\.exe)?$", r"objdump\1", nm)
    r = subprocess.run([objdump, "-t", archive], capture_output=True, text=True)
    out = set()
    if r.returncode != 0 or "file format pe-" not in r.stdout:
        return out
    # "[  4](sec  5)(fl 0x00)(ty   20)(scl   2) (nx 1) 0x0000000000000000 name": a
    # section's own symbol (class 3) is followed by an aux line that names
    # its COMDAT selection; external symbols (class 2) in such a section are
    # copies. Section numbers are those of each member.
    comdat, members = set(), []
    lines = r.stdout.splitlines()
    for i, line in enumerate(lines):
        if " file format " in line:
            out |= {name for sec, name in members if sec in comdat}
            comdat, members = set(), []
            continue
        m = re.match(r"\[\s*\d+\]\(sec\s+(-?\d+)\).*\(scl\s+(\d+)\) \(nx \d+\) 0x[0-9a-f]+ (\S+)$", line)
        if not m:
            continue
        if m.group(2) == "3" and i + 1 < len(lines) and re.search(r"\bcomdat [1-9]", lines[i + 1]):
            comdat.add(m.group(1))
        elif m.group(2) == "2":
            members.append((m.group(1), m.group(3)))
    return out | {name for sec, name in members if sec in comdat}


def archive_faults(units):
    """(archive's package, symbol, the packages defining it) of each symbol an
    archive leaves undefined that only packages outside its DEPS define."""
    packages = declared_packages()
    nm = cache_value("CMAKE_NM") or "nm"
    built = {}
    for unit in units:
        m = re.search(r"/CMakeFiles/([^/]+)\.dir/", unit.output or "")
        if m and m.group(1) in packages and unit.place.package:
            built[m.group(1)] = unit.output[:m.start()]
    archives, failures = {}, []
    for name, directory in built.items():
        path = os.path.join(directory, f"lib{name}.a")
        if not os.path.isfile(path):
            failures.append(f"{packages[name][0]}: no archive {os.path.relpath(path, build)} (build it first)")
        else:
            archives[name] = path
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        symbols = dict(zip(archives, pool.map(lambda n: symbols_of(nm, archives[n]), archives)))
    for name, (_, error) in list(symbols.items()):
        if error is not None:
            failures.append(f"{archives[name]}: nm cannot read it: {' '.join(error)}")
            del symbols[name]

    strong, weak = {}, {}
    for name, ((strongly, weakly, _), _) in symbols.items():
        for s in strongly:
            strong.setdefault(s, set()).add(name)
        for s in weakly:
            weak.setdefault(s, set()).add(name)
    faults = []
    for name, ((_, _, undefined), _) in symbols.items():
        allowed = closure(packages, name)
        for s in sorted(undefined):
            definers = strong.get(s) or weak.get(s)
            if definers and not definers & allowed:
                # A weak definition of the archive or its DEPS that gives way
                # to the strong one of another package.
                gives_way = s in strong and bool(weak.get(s, set()) & allowed)
                faults.append((packages[name][0], s, sorted(packages[o][0] for o in definers), gives_way))
    return faults, failures


def closure(packages, name):
    """The target name and the targets of its DEPS, transitively."""
    out, todo = set(), [name]
    while todo:
        n = todo.pop()
        if n not in out:
            out.add(n)
            todo += [d for d in packages.get(n, (None, []))[1] if d in packages]
    return out


def deps_faults(packages):
    """Each DEPS entry that names its own package or one that
    cmake/Packages.cmake lists after it, then each cycle of DEPS that a walk
    from every package meets (at least one among packages that reach each
    other), its packages in order from the first listed."""
    faults = []
    for name, (pkg, deps) in packages.items():
        for dep in deps:
            if dep == name:
                faults.append(f"{pkg}: its DEPS name its own target {dep}")
            elif dep in packages and rank[packages[dep][0]] > rank[pkg]:
                faults.append(f"{pkg}: its DEPS name {dep} of {packages[dep][0]}, "
                              f"which cmake/Packages.cmake lists after {pkg}")
    cycles, walked, path = set(), set(), []

    def walk(name):
        walked.add(name)
        path.append(name)
        for dep in packages[name][1]:
            if dep in path:
                cycle = [packages[n][0] for n in path[path.index(dep):]]
                first = cycle.index(min(cycle, key=rank.get))
                cycles.add(tuple(cycle[first:] + cycle[:first]))
            elif dep in packages and dep not in walked:
                walk(dep)
        path.pop()

    for name in packages:
        if name not in walked:
            walk(name)
    for cycle in sorted(cycles, key=lambda c: [rank[p] for p in c]):
        faults.append(f"a cycle of DEPS: {' -> '.join(cycle + cycle[:1])}")
    return faults


def demangled(names):
    """The demangler beside the build's nm (GNU's c++filt, LLVM's
    llvm-cxxfilt), else the system's."""
    filt = re.sub(r"nm(\.exe)?$", r"c++filt\1", cache_value("CMAKE_NM") or "nm")
    for tool in (filt, filt.replace("llvm-c++filt", "llvm-cxxfilt"), "c++filt"):
        try:
            r = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True)
        except OSError:
            continue
        lines = r.stdout.splitlines()
        if r.returncode == 0 and len(lines) == len(names):
            return dict(zip(names, lines))
    return {n: n for n in names}


commands = os.path.join(build, "compile_commands.json")
if not os.path.isfile(commands):
    sys.exit(f"no {commands}: configure the build with CMAKE_EXPORT_COMPILE_COMMANDS on")
with open(commands, encoding="utf-8") as f:
    units = [u for u in (Unit(e) for e in json.load(f)) if u.place.rel]

faults, failures = {}, []
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for unit, (events, error) in zip(units, pool.map(Unit.includes, units)):
        if error is not None:
            failures.append(f"{unit.place.name}: the compiler cannot read it: {' '.join(error)}")
            continue
        for holder, rule, between, reader in include_faults(unit, events):
            faults.setdefault((holder, rule), (between, reader))
lines = []
for (holder, rule), (between, reader) in sorted(faults.items()):
    line = f"{holder}: {rule}" + (f" (through {', '.join(between)})" if between else "")
    lines.append(line + (f", where {reader} reads it" if reader != holder else ""))
for line in failures + lines:
    print(line, file=sys.stderr)
if faults:
    print(f"{len(faults)} include(s) against the order of cmake/Packages.cmake", file=sys.stderr)

symbol_faults, dep_faults = [], []
if not includes_only:
    dep_faults = deps_faults(declared_packages())
    for line in dep_faults:
        print(line, file=sys.stderr)
    if dep_faults:
        print(f"{len(dep_faults)} fault(s) of the DEPS against the order of cmake/Packages.cmake", file=sys.stderr)
    symbol_faults, archive_failures = archive_faults(units)
    names = demangled([s for _, s, _, _ in symbol_faults])
    for pkg, s, others, gives_way in symbol_faults:
        print(f"{pkg}: its archive uses {names[s]}, which only {', '.join(others)} defines"
              + (" strongly" if gives_way else "") + f", and no package of its DEPS (in {pkg}/CMakeLists.txt, "
              "transitively)" + (": a weak definition there gives way to it" if gives_way else ""), file=sys.stderr)
    for line in archive_failures:
        print(line, file=sys.stderr)
    failures += archive_failures
    if symbol_faults:
        print(f"{len(symbol_faults)} symbol(s) used against the declared dependencies", file=sys.stderr)

if also:
    # The other build type of this configuration, configured only: what its
    # flags and macros make the units read.
    entries = cache_entries()
    other = os.path.join(build, f"package_order_{also.lower()}")
    defines = [f"-D{name}:{kind}={value}" for name, (kind, value) in sorted(entries.items())
               if (name.startswith("QUILLET_") or name in ("CMAKE_TOOLCHAIN_FILE", "CMAKE_C_COMPILER",
                                                           "CMAKE_CXX_COMPILER"))
               and kind not in ("INTERNAL", "STATIC")]
    cmake = entries.get("CMAKE_COMMAND", (None, "cmake"))[1]
    r = subprocess.run([cmake, "-S", top, "-B", other, f"-DCMAKE_BUILD_TYPE={also}"] + defines,
                       capture_output=True, text=True)
    if r.returncode != 0:
        print(f"the {also} build cannot be configured in {other}: {r.stderr.strip()}", file=sys.stderr)
        failures.append(also)
    else:
        r = subprocess.run([sys.executable, __file__, top, other, "--includes-only"], capture_output=True,
                           text=True)
        if r.returncode != 0:
            print(f"in the {also} build ({other}):\n{r.stderr}", end="", file=sys.stderr)
            failures.append(also)
if faults or failures or symbol_faults or dep_faults:
    sys.exit(1)
