#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 in front of a PostgreSQL server that drops a
connection the moment its client sends a given text (a query of the
inventory), so that a session breaks in the middle of its work, every time
at the same query.

    pg_drop_proxy.py SERVER_PORT MARKER STATE_DIR [SOURCE_ADDRESS]

Writes the port it listens on to STATE_DIR/port and one line per dropped
connection to STATE_DIR/dropped. Connections that never send the marker (an
empty marker drops nothing) are relayed unchanged in both directions. With
SOURCE_ADDRESS (another loopback address such as 127.0.0.2) the server sees
its clients come from there.
"""
import os
import socket
import sys
import threading

server_port = int(sys.argv[1])
marker = sys.argv[2].encode()
state = sys.argv[3]
source = (sys.argv[4], 0) if len(sys.argv) > 4 else None
lock = threading.Lock()


def close(*socks):
    for s in socks:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def relay(src, dst, watch):
    tail = b""
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            if watch and marker and marker in tail + data:
                with lock, open(os.path.join(state, "dropped"), "a") as f:
                    f.write("dropped\n")
                break
            tail = data[-len(marker):] if marker else b""
            dst.sendall(data)
    except OSError:
        pass
    close(src, dst)


def serve(client):
    try:
        upstream = socket.create_connection(("127.0.0.1", server_port), timeout=10,
                                            source_address=source)
        upstream.settimeout(None)
    except OSError:
        close(client)
        return
    threading.Thread(target=relay, args=(upstream, client, False), daemon=True).start()
    relay(client, upstream, True)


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
