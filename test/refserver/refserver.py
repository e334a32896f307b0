#!/usr/bin/python3
"""Reference server for the agent's tests: the server side of the check-in,
the delivery and the update request, on 127.0.0.1 only.

  refserver.py --state DIR --private-key server_key.pem --token TOKEN
               [--tls-cert cert.pem --tls-key key.pem] [--port 0]

Without --tls-cert it speaks plain HTTP. It writes the port it listens on to
DIR/port once it accepts connections. What arrived is kept in DIR:
  checkins/NNN.json          headers of each check-in and whether they were valid
  received/NNN.json          each delivered record, decrypted
  rejected/NNN.txt           requests whose headers, token or envelope failed
  update_requests/NNN.json   each update request document, decrypted
Behaviour is read from DIR/control.json at every request (absent keys take
their defaults):
  {"lists": {...check-in answer...},
   "checkin":  "ok" | "500" | "error" | "junk" | "stall",
   "delivery": "ok" | "500" | "error" | "junk" | "stall",
   "update":   "none" | "image" | "bad-signature" | "no-signature" | "short" |
               "500" | "503" | "stall" | "trickle" (the signed image, its body
               sent one byte every "trickle_seconds", default 1),
   "update_image": "path of the image to serve",
   "update_times": N (serve "image" to the first N such requests, then "none"),
   "salt_length": 32,
   "stall_seconds": 75}
"""
import argparse
import base64
import http.server
import json
import os
import re
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

BULK = "/api/1.0/device/bulk/"
UPDATE = "/api/1.0/remote_agent_update/"
SOURCE_RE = re.compile(r"^nvxagent_windows_amd64_v\S+$")


class EnvelopeError(Exception):
    pass


def open_envelope(private_key, text):
    """Opens Base64(RSA-PKCS1v15(K)) "-" Base64(IV || AES-256-CFB(K, IV, P))."""
    if text.count("-") != 1:
        raise EnvelopeError("envelope must hold exactly one '-'")
    sealed_b64, data_b64 = text.split("-")
    try:
        sealed = base64.b64decode(sealed_b64, validate=True)
        data = base64.b64decode(data_b64, validate=True)
    except ValueError as e:
        raise EnvelopeError("bad Base64: %s" % e)
    if len(sealed) != private_key.key_size // 8:
        raise EnvelopeError("sealed key has %d bytes" % len(sealed))
    try:
        key = private_key.decrypt(sealed, padding.PKCS1v15())
    except ValueError as e:
        raise EnvelopeError("cannot unseal the key: %s" % e)
    if len(key) != 32:
        raise EnvelopeError("unsealed key has %d bytes" % len(key))
    if len(data) < 16:
        raise EnvelopeError("data shorter than the IV")
    dec = Cipher(algorithms.AES(key), modes.CFB(data[:16])).decryptor()
    return dec.update(data[16:]) + dec.finalize()


class State:
    def __init__(self, directory, private_key, token):
        self.dir = directory
        self.key = private_key
        self.token = token
        self.lock = threading.Lock()
        self.counter = 0
        self.updates_served = 0
        for sub in ("checkins", "received", "rejected", "update_requests"):
            os.makedirs(os.path.join(directory, sub), exist_ok=True)

    def control(self):
        try:
            with open(os.path.join(self.dir, "control.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def keep(self, sub, data, ext):
        with self.lock:
            self.counter += 1
            name = os.path.join(self.dir, sub, "%03d.%s" % (self.counter, ext))
        with open(name + ".tmp", "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.replace(name + ".tmp", name)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "refserver"

    def log_message(self, fmt, *args):
        sys.stderr.write("refserver: %s\n" % (fmt % args))

    @property
    def state(self):
        return self.server.state

    def answer(self, status, body=b"", headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)
        self.close_connection = True

    def misbehave(self, mode, control):
        """Answers for the misbehaviour modes; False when mode is not one."""
        if mode == "500":
            self.answer(500, "<html><body>Internal Server Failure</body></html>")
        elif mode == "error":
            self.answer(200, json.dumps({"msg": "error: refused by the test server"}))
        elif mode == "junk":
            self.answer(200, "{this is not json")
        elif mode == "stall":
            time.sleep(float(control.get("stall_seconds", 75)))
            self.answer(200, "{}")
        else:
            return False
        return True

    def check_headers(self):
        """The problems with X-NVX-Source and X-NVX-TOKEN (empty when valid)."""
        problems = []
        source = self.headers.get("X-NVX-Source", "")
        if not SOURCE_RE.match(source):
            problems.append("bad X-NVX-Source %r" % source)
        token = self.headers.get("X-NVX-TOKEN", "")
        try:
            opened = open_envelope(self.state.key, token).decode("utf-8", "replace")
            if opened != self.state.token:
                problems.append("wrong token")
        except EnvelopeError as e:
            problems.append("token: %s" % e)
        return problems

    def form_payload(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("ascii", "replace")
        ctype = self.headers.get("Content-Type", "")
        if ctype.split(";")[0].strip() != "application/x-www-form-urlencoded":
            raise EnvelopeError("Content-Type %r" % ctype)
        fields = urllib.parse.parse_qs(body, keep_blank_values=True, strict_parsing=True)
        if list(fields) != ["payload"] or len(fields["payload"]) != 1:
            raise EnvelopeError("form must hold the single field payload")
        return fields["payload"][0]

    def do_GET(self):
        control = self.state.control()
        if self.path != BULK:
            return self.answer(404, "not found")
        problems = self.check_headers()
        self.state.keep("checkins", json.dumps({
            "source": self.headers.get("X-NVX-Source", ""),
            "valid": not problems, "problems": problems}), "json")
        if problems:
            return self.answer(401, json.dumps({"error": "; ".join(problems)}))
        if self.misbehave(control.get("checkin", "ok"), control):
            return
        lists = control.get("lists", {
            "lists": json.dumps({"win_software_exact": [], "win_service_exact": []}),
            "ignored_software": [], "ignored_service_names": [],
            "ignored_service_cmd_args": [], "useSoftwareFile": False,
            "useSoftwarePatterns": False})
        self.answer(200, json.dumps(lists), [("Content-Type", "application/json")])

    def do_POST(self):
        control = self.state.control()
        if self.path == BULK:
            return self.delivery(control)
        if self.path == UPDATE:
            return self.update(control)
        self.answer(404, "not found")

    def delivery(self, control):
        problems = self.check_headers()
        plain = None
        try:
            plain = open_envelope(self.state.key, self.form_payload())
            json.loads(plain)
        except (EnvelopeError, ValueError) as e:
            problems.append("payload: %s" % e)
        if problems:
            self.state.keep("rejected", "\n".join(problems) + "\n", "txt")
            return self.answer(400, json.dumps({"error": "; ".join(problems)}))
        self.state.keep("received", plain, "json")
        if self.misbehave(control.get("delivery", "ok"), control):
            return
        self.answer(200, json.dumps({"msg": "job queued"}))

    def update(self, control):
        try:
            doc = open_envelope(self.state.key, self.form_payload())
            json.loads(doc)
        except (EnvelopeError, ValueError) as e:
            self.state.keep("rejected", "update: %s\n" % e, "txt")
            return self.answer(400, "bad update request")
        self.state.keep("update_requests", doc, "json")
        mode = control.get("update", "none")
        if mode == "image":
            with self.state.lock:
                self.state.updates_served += 1
                served = self.state.updates_served
            if served > int(control.get("update_times", 1 << 30)):
                mode = "none"
        if mode == "none":
            return self.answer(204)
        if mode in ("500", "503"):
            return self.answer(int(mode), "refused")
        if mode == "stall":
            time.sleep(float(control.get("stall_seconds", 75)))
            return self.answer(204)
        with open(control["update_image"], "rb") as f:
            image = f.read()
        if mode == "short":
            image = image[:1999]
        signature = self.state.key.sign(
            image, padding.PSS(mgf=padding.MGF1(hashes.SHA256()),
                               salt_length=int(control.get("salt_length", 32))),
            hashes.SHA256())
        headers = [("Content-Type", "application/octet-stream")]
        if mode == "bad-signature":
            bad = bytearray(signature)
            bad[10] ^= 0x20
            headers.append(("X-Signature", bad.hex()))
        elif mode != "no-signature":
            headers.append(("X-Signature", signature.hex()))
        if mode == "trickle":
            return self.trickle(image, headers, float(control.get("trickle_seconds", 1)))
        self.answer(200, image, headers)

    def trickle(self, body, headers, interval):
        """A 200 answer whose headers go at once and whose body follows one
        byte at a time, until the client hangs up."""
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        try:
            self.wfile.flush()
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(interval)
        except OSError:
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main(argv):
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--state", required=True)
    p.add_argument("--private-key", required=True)
    p.add_argument("--token", required=True)
    p.add_argument("--tls-cert")
    p.add_argument("--tls-key")
    p.add_argument("--port", type=int, default=0)
    args = p.parse_args(argv)
    with open(args.private_key, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.state, key, args.token)
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    port_file = os.path.join(args.state, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
