#!/usr/bin/python3
"""HTTPS stand-in for the maker's web server in tests.

Routes live in a JSON file that is read again on every request, so a test can switch answers
while the server runs: {"/path": {"status": 200, "body": "text" | "body_file": path,
"delay": seconds, "drop": bool, "content_type": "..."}}. Every request is appended to a log
file as one JSON line (method, path, body). Prints the port on the first line of stdout.
"""
import argparse
import json
import os
import shutil
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--routes", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def answer(self, method):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": method, "path": self.path,
                                      "body": body.decode("utf-8", "replace"),
                                      "agent": self.headers.get("User-Agent", "")}) + "\n")
            try:
                with open(args.routes, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            r = routes.get(self.path.split("?")[0])
            if r is None:
                r = {"status": 404, "body": "<html>Not found</html>", "content_type": "text/html"}
            if r.get("delay"):
                time.sleep(float(r["delay"]))
            if r.get("drop"):
                self.close_connection = True
                self.connection.shutdown(2)
                return
            status = int(r.get("status", 200))
            ctype = r.get("content_type", "application/octet-stream")
            if "body_file" in r:
                size = os.path.getsize(r["body_file"])
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                with open(r["body_file"], "rb") as f:
                    try:
                        shutil.copyfileobj(f, self.wfile, 1 << 20)
                    except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                        pass
                return
            data = r.get("body", "").encode("utf-8") if isinstance(r.get("body", ""), str) else b""
            if "body_hex" in r:
                data = bytes.fromhex(r["body_hex"])
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

        def do_GET(self):
            self.answer("GET")

        def do_POST(self):
            self.answer("POST")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
