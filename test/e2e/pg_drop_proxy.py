#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 in front of a PostgreSQL server that drops a
connection the moment its client sends a given text (a query of the
inventory), so that a session breaks in the middle of its work, every time
at the same query.

    pg_drop_proxy.py [--stall] SERVER_PORT MARKER STATE_DIR [SOURCE_ADDRESS]

Writes the port it listens on to STATE_DIR/port and one line per dropped
connection to STATE_DIR/dropped. Connections that never send the marker (an
empty marker drops nothing) are relayed unchanged in both directions. With
SOURCE_ADDRESS (another loopback address such as 127.0.0.2) the server sees
its clients come from there.

With --stall the connection is not dropped at the marker but stalls, as a
server that stops answering after the login: the text with the marker and
everything after it reach neither side, and both connections stay open until
the client closes its own. Each connection and each stall is then written to
STATE_DIR/events as "<seconds since the epoch> <what>": "accepted" for a
connection that starts a session (or asks for TLS), "cancel" for one that
carries a cancel request, "stalled" for a stall.
"""
import os
import socket
import sys
import threading
import time

args = sys.argv[1:]
stall = bool(args) and args[0] == "--stall"
if stall:
    args = args[1:]
server_port = int(args[0])
marker = args[1].encode()
state = args[2]
source = (args[3], 0) if len(args) > 3 else None
lock = threading.Lock()


def note(name, line):
    with lock, open(os.path.join(state, name), "a") as f:
        f.write(line + "\n")


def event(what):
    if stall:
        note("events", f"{time.time():.3f} {what}")


def close(*socks):
    for s in socks:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


# The code of a cancel request, the first message of its own connection.
CANCEL_REQUEST = (80877102).to_bytes(4, "big")


def relay(src, dst, watch, stalled):
    tail = b""
    first = watch
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            if first:
                first = False
                event("cancel" if data[4:8] == CANCEL_REQUEST else "accepted")
            if stalled.is_set():
                continue  # swallowed until the client gives up
            if watch and marker and marker in tail + data:
                if stall:
                    stalled.set()
                    event("stalled")
                    continue
                note("dropped", "dropped")
                break
            tail = data[-len(marker):] if marker else b""
            dst.sendall(data)
    except OSError:
        pass
    # A stalled connection ends only when its client closes it.
    if not watch and stalled.is_set():
        return
    close(src, dst)


def serve(client):
    try:
        upstream = socket.create_connection(("127.0.0.1", server_port), timeout=10,
                                            source_address=source)
        upstream.settimeout(None)
    except OSError:
        close(client)
        return
    stalled = threading.Event()
    threading.Thread(target=relay, args=(upstream, client, False, stalled), daemon=True).start()
    relay(client, upstream, True, stalled)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
with open(os.path.join(state, "port.tmp"), "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
