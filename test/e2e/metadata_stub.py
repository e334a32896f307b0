#!/usr/bin/env python3
"""A stand-in for the cloud instance metadata services, on 127.0.0.1 only.

    metadata_stub.py --routes ROUTES.json --state DIR

ROUTES.json maps "METHOD /path" (the query string left out) to an answer:
    {"status": 200, "body": "...", "stall_seconds": 0}
Unlisted paths answer 404. The stub writes its port to DIR/port and one line
per request to DIR/requests.log, as JSON:
    {"t": seconds since start, "method": ..., "path": ..., "headers": {...}}
"""
import argparse
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--routes", required=True)
    ap.add_argument("--state", required=True)
    args = ap.parse_args(argv)
    routes = json.load(open(args.routes, encoding="utf-8"))
    start = time.monotonic()
    log_path = os.path.join(args.state, "requests.log")

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):
            sys.stderr.write("stub: " + (fmt % a) + "\n")

        def answer(self):
            path = self.path.split("?", 1)[0]
            entry = {"t": round(time.monotonic() - start, 3), "method": self.command,
                     "path": path, "headers": {k: v for k, v in self.headers.items()}}
            with open(log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
            length = int(self.headers.get("Content-Length") or 0)
            if 0 < length <= 65536:
                self.rfile.read(length)
            route = routes.get(f"{self.command} {path}")
            if route is None:
                route = {"status": 404, "body": "not found"}
            stall = float(route.get("stall_seconds", 0))
            if stall:
                time.sleep(stall)
            body = route.get("body", "").encode("utf-8")
            try:
                self.send_response(int(route.get("status", 200)))
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            except OSError:
                pass

        do_GET = do_PUT = do_POST = answer

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(os.path.join(args.state, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(args.state, "port.tmp"), os.path.join(args.state, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
