#!/usr/bin/env bash
# The pass against its floor: runs one pass of quillet.exe (-offline, default
# switches) and the floor program (q_bench_floor.exe, the same request plan
# read with the plainest calls) alternately in a private copy of the Wine
# prefix, at several machine sizes, and prints per size the median ratios
# pass/floor of wall time and CPU time and the median peak memory difference.
#
# Sizes (QUILLET_BENCH_SIZES, default "0 u1000 u5000 s500"): "0" is the prefix
# as it is, "uN" plants N uninstall entries, "sN" N services. A size's entries
# are planted with one `reg import` of a generated file before its runs and
# removed the same way after them (the wineserver is restarted around services,
# which services.exe reads when it starts).
#
# CPU is that of the whole process tree plus the wineserver's: every run goes
# through bench/tree_usage.py, a child subreaper that also collects the
# programs Wine starts with a double fork (cmd, netstat, schtasks), and the
# private prefix has a wineserver of its own whose CPU during the run is
# added. Peak memory is the pass's or floor's own process.
#
# Before the pairs of a size, one dry run of the pass gives its total_cmds and
# the size of its report's JSON, printed beside the floor's read count; the two
# runs also warm the prefix up. The targets (printed, not judged): peak above
# the floor at most 6 MiB plus twice the JSON, wall within 1.1x, CPU 1.25x.
#
#   bench/floor_vs_pass.sh            3 pairs per size (QUILLET_BENCH_PAIRS sets another count)
#
# Programs: QUILLET_EXE and QUILLET_FLOOR_EXE, by default from build/windows.
# The private prefix is QUILLET_BENCH_PREFIX (default build/bench-prefix), a
# copy of the test prefix made once. Figures are whole-process figures of a
# machine that may be shared: read the medians and the ratios, not single runs.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
exe=${QUILLET_EXE:-$top/build/windows/cmd/quillet/quillet.exe}
floor=${QUILLET_FLOOR_EXE:-$top/build/windows/bench/q_bench_floor.exe}
pairs=${QUILLET_BENCH_PAIRS:-3}
sizes=${QUILLET_BENCH_SIZES:-0 u1000 u5000 s500}
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset NVX_TEST
# The cloud metadata services are never asked for real: their addresses point
# at a closed local port.
export QUILLET_CLOUD_METADATA_URL=http://127.0.0.1:9 QUILLET_GCP_METADATA_URL=http://127.0.0.1:9
for f in "$exe" "$floor"; do
    [ -f "$f" ] || { echo "missing $f (build the windows configuration)" >&2; exit 2; }
done
"$top/scripts/wine-prefix.sh" || exit 1

# The private copy: its own wineserver, and entries planted there touch no
# other test.
bench_prefix=${QUILLET_BENCH_PREFIX:-$top/build/bench-prefix}
exec 8>"$bench_prefix.lock"
flock 8
if [ ! -f "$bench_prefix/.quillet-ready" ]; then
    rm -rf "$bench_prefix"
    # Tests running beside this one change the test prefix (a registry file
    # rewritten, a temporary file gone) while it is copied: try again then.
    copied=""
    for attempt in 1 2 3; do
        rm -rf "$bench_prefix.tmp"
        if cp -a "$WINEPREFIX" "$bench_prefix.tmp"; then copied=1; break; fi
        echo "copying the prefix failed (attempt $attempt)" >&2
        sleep 2
    done
    [ -n "$copied" ] || { echo "cannot copy the prefix" >&2; exit 1; }
    rm -f "$bench_prefix.tmp"/.quillet-warm-*
    mv "$bench_prefix.tmp" "$bench_prefix"
fi
export WINEPREFIX=$bench_prefix
WINEPREFIX=$bench_prefix wineserver -k >/dev/null 2>&1
WINEPREFIX=$bench_prefix wineserver -w >/dev/null 2>&1

dir=$WINEPREFIX/drive_c/quillet-bench/floor
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 1
# An offline pass needs a server address and key; nothing is sent.
cp "$top/pkg/platform/testdata/rsa_pub.pem" key.pem
export NVX_URL=https://localhost NVX_KEY=key.pem

python3 - "$pairs" "$exe" "$floor" "$top/bench/tree_usage.py" $sizes <<'PY'
import json, os, re, statistics, subprocess, sys, time

pairs, exe, floor, tree = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
sizes = sys.argv[5:]
here = os.getcwd()
server = {"proc": None}

UNINSTALL = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
SERVICES = r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services"


def start_server():
    """The prefix's own wineserver, in the foreground so that its pid is known."""
    server["proc"] = subprocess.Popen(["wineserver", "-f", "-p"], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The first program starts the prefix's services; it is not measured.
    subprocess.run(["wine", "cmd.exe", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def stop_server():
    p = server["proc"]
    if p is None:
        return
    subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    server["proc"] = None


def reg_file(name, blocks):
    path = os.path.join(here, name)
    with open(path, "w", encoding="utf-16", newline="\r\n") as f:
        f.write("Windows Registry Editor Version 5.00\n\n")
        for b in blocks:
            f.write(b + "\n")
    return "C:\\quillet-bench\\floor\\" + name


def plant_blocks(kind, n):
    """Uninstall entries of an installer's usual shape, or own-process services."""
    out = []
    for i in range(n):
        if kind == "u":
            out.append(f"[{UNINSTALL}\\{{{i:08X}-51C7-4E1B-9A3D-00000000BE7C}}]\n"
                       f'"DisplayName"="Quillet Bench Product {i:05d}"\n'
                       f'"DisplayVersion"="{i % 10}.{i % 7}.{i}.0"\n'
                       f'"Publisher"="Quillet Bench Publisher {i % 50:02d}"\n'
                       f'"InstallDate"="2024{1 + i % 12:02d}{1 + i % 28:02d}"\n'
                       f'"InstallLocation"="C:\\\\Program Files\\\\Quillet Bench\\\\Product {i:05d}\\\\"\n'
                       f'"UninstallString"="MsiExec.exe /X{{{i:08X}-51C7-4E1B-9A3D-00000000BE7C}}"\n'
                       f'"VersionMajor"=dword:{i % 10:08x}\n'
                       f'"EstimatedSize"=dword:{i * 13 % 100000:08x}\n')
        else:
            out.append(f"[{SERVICES}\\QuilletBenchSvc{i:04d}]\n"
                       f'"Type"=dword:00000010\n"Start"=dword:00000003\n"ErrorControl"=dword:00000001\n'
                       f'"ImagePath"="C:\\\\Program Files\\\\Quillet Bench\\\\svc{i:04d}.exe -service"\n'
                       f'"DisplayName"="Quillet Bench Service {i:04d}"\n'
                       f'"Description"="Planted by the floor benchmark ({i:04d})"\n'
                       f'"ObjectName"="LocalSystem"\n')
    return out


def unplant_blocks(kind, n):
    return [f"[-{UNINSTALL}\\{{{i:08X}-51C7-4E1B-9A3D-00000000BE7C}}]" if kind == "u"
            else f"[-{SERVICES}\\QuilletBenchSvc{i:04d}]" for i in range(n)]


def reg_import(name, blocks):
    r = subprocess.run(["wine", "reg", "import", reg_file(name, blocks)], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    return r.returncode == 0


def run(argv, out_path):
    """One run of the whole process tree: its figures from tree_usage.py."""
    pid = server["proc"].pid if server["proc"] else 0
    r = subprocess.run([sys.executable, tree, "--server-pid", str(pid), "--out", out_path, "--",
                        "wine"] + argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    f = json.loads(r.stdout.strip().splitlines()[-1])
    f["cpu_all"] = f["cpu"] + (f["server_cpu"] or 0.0)
    if f["lingering"]:
        print(f"  ({f['lingering']} process(es) still running after the run)", flush=True)
    return f


def measure(label):
    run([exe, "-offline", "-dry-run"], "dry-run.out")
    text = open("dry-run.out", "rb").read()
    m = re.search(rb'"total_cmds":\s*(\d+)', text)
    pass_reads = int(m.group(1)) if m else None
    m = re.search(rb"Data:\n(.*)\n", text)
    json_mib = len(m.group(1)) / 1048576.0 if m else float("nan")
    run([floor], "floor.out")
    m = re.search(rb"reads: (\d+)", open("floor.out", "rb").read())
    floor_reads = int(m.group(1)) if m else None
    print(f"[{label}] reads: pass total_cmds {pass_reads}, floor {floor_reads}"
          + ("" if pass_reads == floor_reads else "  (the counts differ)")
          + f"; report JSON {json_mib:.2f} MiB", flush=True)
    got = []
    for i in range(pairs):
        p = run([exe, "-offline"], "pass.out")
        f = run([floor], "floor.out")
        got.append((p, f))
        print(f"  pair {i + 1}: pass wall {p['wall']:.2f} s cpu {p['cpu']:.2f}+{p['server_cpu'] or 0:.2f} s "
              f"peak {p['peak_mib']:.1f} MiB; floor wall {f['wall']:.2f} s "
              f"cpu {f['cpu']:.2f}+{f['server_cpu'] or 0:.2f} s peak {f['peak_mib']:.1f} MiB", flush=True)
    med = statistics.median
    ratio = lambda k: med([p[k] / f[k] if f[k] else float("nan") for p, f in got])
    row = {"size": label, "wall": ratio("wall"), "cpu": ratio("cpu_all"),
           "pass": med([p["peak_mib"] for p, _ in got]), "floor": med([f["peak_mib"] for _, f in got]),
           "diff": med([p["peak_mib"] - f["peak_mib"] for p, f in got]), "json": json_mib}
    row["limit"] = 6 + 2 * json_mib
    print(f"[{label}] medians over {pairs} pair(s), pass / floor: wall {row['wall']:.2f}x, "
          f"cpu {row['cpu']:.2f}x, peak memory {row['pass']:.1f} MiB against {row['floor']:.1f} MiB "
          f"({row['diff']:+.1f} MiB; target +{row['limit']:.1f})", flush=True)
    return row


rows = []
try:
    start_server()
    for size in sizes:
        kind, n = ("", 0) if size == "0" else (size[0], int(size[1:]))
        label = "0" if not n else f"{n} {'uninstall entries' if kind == 'u' else 'services'}"
        if n:
            if not reg_import("plant.reg", plant_blocks(kind, n)):
                print(f"[{label}] planting failed; size skipped", flush=True)
                continue
            if kind == "s":
                stop_server()
                start_server()
        try:
            rows.append(measure(label))
        finally:
            if n:
                if not reg_import("unplant.reg", unplant_blocks(kind, n)):
                    print(f"[{label}] removing the planted keys failed", flush=True)
                if kind == "s":
                    stop_server()
                    start_server()
finally:
    stop_server()

print("size                   wall    cpu     peak pass  peak floor  difference  target")
for r in rows:
    print(f"{r['size']:<22} {r['wall']:.2f}x  {r['cpu']:.2f}x  {r['pass']:7.1f} MiB {r['floor']:7.1f} MiB "
          f"{r['diff']:+7.1f} MiB  {r['limit']:+5.1f} MiB")
PY
