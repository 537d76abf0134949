#!/usr/bin/python3
"""HTTPS stand-in for the maker's web server in tests.

Routes live in a JSON file that is read again on every request, so a test can switch answers
while the server runs: {"/path": {"status": 200, "body": "text" | "body_file": path,
"delay": seconds, "drop": bool, "content_type": "...", "headers": [[name, value], ...]}}. Every request is appended to a log
file as one JSON line (method, path, body). Prints the port on the first line of stdout.
"""
import argparse
import json
import os
import shutil
import ssl
import sys
import time
import urllib.parse
from email.parser import BytesParser
from email.policy import HTTP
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
                # Large uploads are logged by their start only.
                log.write(json.dumps({"method": method, "path": self.path,
                                      "body": body[:1 << 20].decode("utf-8", "replace"),
                                      "agent": self.headers.get("User-Agent", "")}) + "\n")
            try:
                with open(args.routes, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            path = urllib.parse.unquote(self.path.split("?")[0])
            r = routes.get(self.path.split("?")[0])
            if r is None:
                # "/prefix/*" routes take every path below the prefix.
                for k, v in routes.items():
                    if k.endswith("*") and path.startswith(k[:-1]):
                        r = dict(v, rest=path[len(k) - 1:])
                        break
            if r is not None and not r.get("drop") and not r.get("delay"):
                r = self.file_store(r, body) or r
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
                for name, value in r.get("headers", []):
                    self.send_header(name, value)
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
            for name, value in r.get("headers", []):
                self.send_header(name, value)
            self.end_headers()
            try:
                self.wfile.write(data)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

        def file_store(self, r, body):
            """The web server's file endpoints: multipart upload below a folder, GET of a stored
            file, delete by path. Returns the answer route, or None for a plain route."""
            def inside(root, rel):
                full = os.path.realpath(os.path.join(root, rel))
                return full if full.startswith(os.path.realpath(root) + os.sep) else None
            if "upload_root" in r:
                msg = BytesParser(policy=HTTP).parsebytes(
                    b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body)
                key, name, data = None, None, None
                for part in msg.iter_parts():
                    field = part.get_param("name", header="content-disposition")
                    if field == "key":
                        key = part.get_payload(decode=True).decode("utf-8")
                    elif field == "file":
                        name = part.get_filename()
                        data = part.get_payload(decode=True)
                target = inside(r["upload_root"], os.path.join(key or "", name or "")) if key and name else None
                if target is None or data is None:
                    return {"status": 200, "body": "Ошибка: нет файла"}
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
                return {"status": 200, "body": r.get("body", "База загружена на сервер")}
            if "serve_root" in r:
                target = inside(r["serve_root"], r.get("rest", ""))
                if target is None or not os.path.isfile(target):
                    return {"status": 404, "body": "<html>Not found</html>", "content_type": "text/html"}
                return {"status": 200, "body_file": target}
            if "delete_root" in r:
                fields = urllib.parse.parse_qs(body.decode("utf-8"))
                target = inside(r["delete_root"], fields.get("key", [""])[0])
                if target and os.path.isfile(target):
                    os.remove(target)
                return {"status": 200, "body": "ok"}
            return None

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
