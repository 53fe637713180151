#!/usr/bin/env python3
"""A small HTTP(S) server on 127.0.0.1 for the request-builder tests and benchmark.

It prints "PORT <n>" once it listens, records every request it receives as one
JSON line in the --record file (method, path, query, headers, body), and answers:

  /answer/NAME   the answer stored in DIR/NAME (--answers DIR), a JSON file
                 {"status": 200, "body": "..."}; 404 when there is none
  /big/N         N bytes (byte i is i % 251), sent in pieces
  /cut/N         announces N bytes, sends half of them and closes the connection
  /status/N      status N with an envelope body
  /hang          reads the request and never answers (until the client goes)
  /trickle/N/MS  announces N bytes and sends one every MS milliseconds
  /stream/N      N bytes as fast as the connection takes them, never held whole
                 (with ?nolength=1 without Content-Length, ended by closing)
  /redirect/N    N more redirects (302), then to the query's "to" path
  anything else  200 {"code": 0, "msg": "ok", "data": {}}

It ends when its standard input closes (the test that started it has ended).
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

record_lock = threading.Lock()
args = None


def pattern(n):
    block = bytes(i % 251 for i in range(251 * 256))
    out = bytearray()
    while len(out) < n:
        out += block
    return bytes(out[:n])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in one write, without waiting for acknowledgements.
    wbufsize = 65536
    disable_nagle_algorithm = True

    def log_message(self, fmt, *a):
        pass

    def record(self, body):
        if not args.record:
            return
        parsed = urllib.parse.urlsplit(self.path)
        line = {
            "method": self.command,
            "path": parsed.path,
            "query": parsed.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
            "body_hex": body.hex(),
        }
        with record_lock:
            with open(args.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(line, ensure_ascii=False) + "\n")

    def send_bytes(self, status, body, content_type="application/json; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        path = urllib.parse.urlsplit(self.path).path
        parts = [p for p in path.split("/") if p]
        if len(parts) == 2 and parts[0] == "answer":
            name = os.path.join(args.answers or ".", os.path.basename(parts[1]))
            try:
                with open(name, encoding="utf-8") as f:
                    a = json.load(f)
            except OSError:
                self.send_bytes(404, b'{"code":404,"msg":"no answer"}')
                return
            self.send_bytes(int(a.get("status", 200)), a.get("body", "").encode("utf-8"))
        elif len(parts) == 2 and parts[0] == "big":
            data = pattern(int(parts[1]))
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 65536):
                self.wfile.write(data[i:i + 65536])
                if i % (512 * 1024) == 0 and i:
                    self.wfile.flush()
                    time.sleep(0.05)  # the client reports progress at most every 100 ms
        elif len(parts) == 2 and parts[0] == "cut":
            n = int(parts[1])
            data = pattern(n // 2)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            self.close_connection = True
        elif len(parts) == 1 and parts[0] == "hang":
            self.connection.settimeout(None)
            while self.connection.recv(65536):  # until the client closes
                pass
            self.close_connection = True
        elif len(parts) == 3 and parts[0] == "trickle":
            n, pause = int(parts[1]), int(parts[2]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.flush()
            try:
                for i in range(n):
                    time.sleep(pause)
                    self.wfile.write(bytes([i % 251]))
                    self.wfile.flush()
            except OSError:
                pass  # the client gave up
            self.close_connection = True
        elif len(parts) == 2 and parts[0] == "stream":
            n = int(parts[1])
            block = pattern(251 * 4096)  # a multiple of 251: the pattern runs on across blocks
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            unannounced = "nolength" in urllib.parse.urlsplit(self.path).query
            if unannounced:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(n))
            self.end_headers()
            sent = 0
            try:
                while sent < n:
                    piece = block[: min(len(block), n - sent)]
                    self.wfile.write(piece)
                    sent += len(piece)
                self.wfile.flush()
            except OSError:
                self.close_connection = True
        elif len(parts) == 2 and parts[0] == "redirect":
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            left = int(parts[1])
            target = query.get("to", ["/"])[0]
            if left > 1:
                target = "/redirect/%d?%s" % (left - 1, urllib.parse.urlencode({"to": target}))
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif len(parts) == 2 and parts[0] == "status":
            code = int(parts[1])
            self.send_bytes(code, json.dumps({"code": code, "msg": "status", "data": ""}).encode())
        else:
            self.send_bytes(200, b'{"code":0,"msg":"ok","data":{}}')

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--record")
    p.add_argument("--answers")
    p.add_argument("--cert")
    p.add_argument("--key")
    args = p.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # until the test closes it or ends
    os._exit(0)


if __name__ == "__main__":
    main()
