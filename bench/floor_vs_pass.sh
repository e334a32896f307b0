#!/usr/bin/env bash
# The pass against its floor: runs one pass of quillet.exe (-offline, default
# switches) and the floor program (q_bench_floor.exe, the same request plan
# read with the plainest calls) alternately under the same Wine prefix, and
# prints the median ratios pass/floor of wall time, CPU time (the process and
# the children it waited for) and peak resident memory over the pairs.
#
# Before the pairs, one dry run of the pass gives its total_cmds, printed
# beside the floor's read count; the two runs also warm the prefix up.
#
#   bench/floor_vs_pass.sh            5 pairs (QUILLET_BENCH_PAIRS sets another count)
#
# Programs: QUILLET_EXE and QUILLET_FLOOR_EXE, by default from build/windows.
# Figures are whole-process figures of a machine that may be shared: read the
# medians and the ratios, not single runs. Nothing is judged here.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
exe=${QUILLET_EXE:-$top/build/windows/cmd/quillet/quillet.exe}
floor=${QUILLET_FLOOR_EXE:-$top/build/windows/bench/q_bench_floor.exe}
pairs=${QUILLET_BENCH_PAIRS:-5}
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

dir=$WINEPREFIX/drive_c/quillet-bench/floor
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 1
# An offline pass needs a server address and key; nothing is sent.
cp "$top/pkg/platform/testdata/rsa_pub.pem" key.pem
export NVX_URL=https://localhost NVX_KEY=key.pem

python3 - "$pairs" "$exe" "$floor" <<'PY'
import os, re, statistics, subprocess, sys, time

pairs, exe, floor = int(sys.argv[1]), sys.argv[2], sys.argv[3]


def run(argv, out_path):
    """One whole-process run: wall seconds, CPU seconds, peak resident MiB."""
    with open(out_path, "wb") as out:
        start = time.monotonic()
        p = subprocess.Popen(["wine"] + argv, stdout=out, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


run([exe, "-offline", "-dry-run"], "dry-run.out")
m = re.search(rb'"total_cmds":\s*(\d+)', open("dry-run.out", "rb").read())
pass_reads = int(m.group(1)) if m else None
run([floor], "floor.out")
m = re.search(rb"reads: (\d+)", open("floor.out", "rb").read())
floor_reads = int(m.group(1)) if m else None
print(f"reads: pass total_cmds {pass_reads}, floor {floor_reads}"
      + ("" if pass_reads == floor_reads else "  (the counts differ)"))

figures = {"pass": [], "floor": []}
for i in range(pairs):
    figures["pass"].append(run([exe, "-offline"], "pass.out"))
    figures["floor"].append(run([floor], "floor.out"))
    (pw, pc, pm), (fw, fc, fm) = figures["pass"][-1], figures["floor"][-1]
    print(f"pair {i + 1}: pass wall {pw:.2f} s cpu {pc:.2f} s peak {pm:.1f} MiB; "
          f"floor wall {fw:.2f} s cpu {fc:.2f} s peak {fm:.1f} MiB")

med = lambda xs: statistics.median(xs)
ratio = lambda k: med([p[k] / f[k] if f[k] else float("nan")
                       for p, f in zip(figures["pass"], figures["floor"])])
print(f"medians over {pairs} pair(s), pass / floor: wall {ratio(0):.2f}x, cpu {ratio(1):.2f}x, "
      f"peak memory {med([p[2] for p in figures['pass']]):.1f} MiB against "
      f"{med([f[2] for f in figures['floor']]):.1f} MiB "
      f"({med([p[2] - f[2] for p, f in zip(figures['pass'], figures['floor'])]):+.1f} MiB)")
PY
