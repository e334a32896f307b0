#!/usr/bin/env python3
"""Runs one command and measures its whole process tree.

    tree_usage.py [--server-pid PID] [--out FILE] [--linger SECONDS] -- COMMAND...

This process becomes a child subreaper (prctl PR_SET_CHILD_SUBREAPER), so the
processes that the command's descendants leave behind are handed to it instead
of to init: Wine starts every child program (cmd.exe, netstat, schtasks) with a
double fork, and without a subreaper their CPU would be lost. It waits for the
command, then for every adopted descendant (at most --linger seconds, 30 by
default), and prints one line of JSON:

    {"wall": s, "cpu": s, "peak_mib": MiB, "server_cpu": s, "exit": n, "lingering": n}

wall ends when the command ends; cpu is the user and system time of every
process of the tree that was waited for; peak_mib is the command's own peak
resident memory (not the sum over the tree); server_cpu is the CPU that the
process --server-pid (the wineserver) used meanwhile, read from /proc;
lingering counts descendants still alive when the wait gave up (their CPU is
not counted). The command's standard output goes to --out (discarded without),
its standard error and input are closed to the null device.
"""
import argparse
import ctypes
import errno
import json
import os
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def process_cpu(pid):
    """User and system seconds of a live process, from /proc; None when gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            text = f.read()
    except OSError:
        return None
    # The command name may hold spaces and parentheses: fields start after the last ")".
    fields = text[text.rindex(b")") + 2:].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server-pid", type=int, default=0)
    ap.add_argument("--out", default=os.devnull)
    ap.add_argument("--linger", type=float, default=30.0)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        ap.error("no command")

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}")

    server_before = process_cpu(args.server_pid) if args.server_pid else None
    with open(args.out, "wb") as out:
        start = time.monotonic()
        main_pid = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL).pid
    wall = None
    peak = 0.0
    exit_code = None
    cpu = 0.0
    deadline = None
    lingering = 0
    while True:
        try:
            flags = 0 if deadline is None else os.WNOHANG
            pid, status, usage = os.wait4(-1, flags)
        except ChildProcessError:
            break
        except OSError as e:
            if e.errno == errno.EINTR:
                continue
            raise
        if pid == 0:
            # Only adopted descendants are left.
            if time.monotonic() > deadline:
                lingering = sum(1 for _ in _children())
                break
            time.sleep(0.05)
            continue
        cpu += usage.ru_utime + usage.ru_stime
        if pid == main_pid:
            wall = time.monotonic() - start
            peak = usage.ru_maxrss / 1024.0
            exit_code = os.waitstatus_to_exitcode(status)
            deadline = time.monotonic() + args.linger
    server_cpu = None
    if args.server_pid:
        server_after = process_cpu(args.server_pid)
        if server_before is not None and server_after is not None:
            server_cpu = server_after - server_before
    print(json.dumps({"wall": wall, "cpu": cpu, "peak_mib": peak, "server_cpu": server_cpu,
                      "exit": exit_code, "lingering": lingering}))


def _children():
    """The live children of this process (adopted descendants included)."""
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                text = f.read()
        except OSError:
            continue
        if text[text.rindex(b")") + 2:].split()[1].decode() == me:
            yield int(entry)


if __name__ == "__main__":
    main()
