#!/usr/bin/python3
"""A small HTTP server that authenticates with NTLM (NTLMv2 responses).

Usage: ntlm_server.py PORT USER PASSWORD DOMAIN LOGFILE

The NTLMv2 key comes from python3-ntlm-auth (which needs MD4: run with an
OPENSSL_CONF that enables the legacy provider). Each request is logged as
"METHOD PATH STATUS MESSAGE-TYPE USER" to LOGFILE.
"""
import base64
import hashlib
import hmac
import http.server
import os
import struct
import sys
import time

from ntlm_auth import compute_hash

PORT, USER, PASSWORD, DOMAIN, LOG = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
SIGNATURE = b"NTLMSSP\0"


def av_pair(av_id, value):
    return struct.pack("<HH", av_id, len(value)) + value


def challenge_message(server_challenge):
    target = DOMAIN.encode("utf-16-le")
    filetime = int((time.time() + 11644473600) * 10000000)
    info = (av_pair(2, target) + av_pair(1, "SERVER".encode("utf-16-le")) +
            av_pair(7, struct.pack("<Q", filetime)) + av_pair(0, b""))
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 | 0x00800000
    header_len = 48
    return (SIGNATURE + struct.pack("<I", 2) +
            struct.pack("<HHI", len(target), len(target), header_len) +
            struct.pack("<I", flags) + server_challenge + b"\0" * 8 +
            struct.pack("<HHI", len(info), len(info), header_len + len(target)) + target + info)


def field(message, offset):
    length, _, start = struct.unpack_from("<HHI", message, offset)
    if start + length > len(message):
        raise ValueError("security buffer out of range")
    return message[start:start + length]


def verify(message, server_challenge):
    """The user name when the authenticate message proves the password."""
    if len(message) < 64 or message[:8] != SIGNATURE or struct.unpack_from("<I", message, 8)[0] != 3:
        return None
    nt_response = field(message, 20)
    domain = field(message, 28).decode("utf-16-le")
    user = field(message, 36).decode("utf-16-le")
    if len(nt_response) < 24 or user.upper() != USER.upper() or domain.upper() != DOMAIN.upper():
        return None
    key = compute_hash._ntowfv2(user, PASSWORD, domain)
    proof = hmac.new(key, server_challenge + nt_response[16:], hashlib.md5).digest()
    return user if hmac.compare_digest(proof, nt_response[:16]) else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_challenge = None

    def log_message(self, *args):
        pass

    def record(self, status, kind, user=""):
        with open(LOG, "a") as log:
            log.write("%s %s %d %s %s\n" % (self.command, self.path, status, kind, user))

    def answer(self, status, body, challenge=None):
        data = body.encode()
        self.send_response(status)
        if challenge is not None:
            self.send_header("WWW-Authenticate", challenge)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("NTLM "):
            self.record(401, "none")
            return self.answer(401, "authenticate", "NTLM")
        try:
            message = base64.b64decode(header[5:].strip())
            kind = struct.unpack_from("<I", message, 8)[0] if message[:8] == SIGNATURE else 0
        except Exception:
            kind = 0
        if kind == 1:
            self.server_challenge = os.urandom(8)
            self.record(401, "negotiate")
            token = base64.b64encode(challenge_message(self.server_challenge)).decode()
            return self.answer(401, "challenge", "NTLM " + token)
        if kind == 3 and self.server_challenge is not None:
            try:
                user = verify(message, self.server_challenge)
            except Exception:
                user = None
            self.server_challenge = None
            if user:
                self.record(200, "authenticate", user)
                return self.answer(200, "ntlm ok " + self.path)
            self.record(401, "rejected")
            return self.answer(401, "rejected", "NTLM")
        self.record(400, "malformed")
        return self.answer(400, "bad message")


http.server.ThreadingHTTPServer(("127.0.0.1", int(PORT)), Handler).serve_forever()
