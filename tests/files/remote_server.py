"""A small HTTP server for the remote-open tests, on 127.0.0.1.

Usage: remote_server.py FOLDER. Prints the port it listens on, then serves:
  /files/NAME   the file FOLDER/NAME (404 when missing)
  /auth/NAME    the same, only with Basic credentials user:secret (else 401)
  /status/CODE  an empty answer with that status
  /short/NAME   announces the whole file but sends half of it and closes
"""
import base64
import http.server
import os
import sys

FOLDER = sys.argv[1]
EXPECTED = "Basic " + base64.b64encode(b"user:secret").decode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, length=None, close=False):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def file_bytes(self, name):
        path = os.path.join(FOLDER, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        parts = self.path.split("/", 2)
        kind, arg = (parts[1], parts[2]) if len(parts) == 3 else ("", "")
        if kind == "status":
            self.send_body(int(arg), b"")
            return
        if kind == "auth" and self.headers.get("Authorization") != EXPECTED:
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="files"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = self.file_bytes(arg)
        if body is None:
            self.send_body(404, b"")
        elif kind == "short":
            self.send_body(200, body[: len(body) // 2], length=len(body), close=True)
            self.close_connection = True
        else:
            self.send_body(200, body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
