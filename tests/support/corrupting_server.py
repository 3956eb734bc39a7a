#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 that passes requests on to an upstream server and hands back its
answers, range replies included, with the bytes at chosen file offsets inverted.

    corrupting_server.py PORT_FILE UPSTREAM_BASE CLEAN_FLAG LOG OFFSET...

Every request is forwarded to UPSTREAM_BASE + path with its Range header; status and headers come
back unchanged, so a 206 stays a correct 206. While the file CLEAN_FLAG does not exist, each byte
of the body that lies at one of the OFFSETs of the file is inverted. When a request ends, a line
"METHOD RANGE STATUS FIRST SENT STAGE" goes to LOG (RANGE "-" without a Range header, FIRST the
file offset of the first body byte, SENT the body bytes written before the client went away, STAGE
"corrupting" or "clean" as it was when the request arrived).
"""
import http.client
import http.server
import os
import re
import sys
import threading
import urllib.parse

from listening import report_port

PORT_FILE = sys.argv[1]
UPSTREAM = urllib.parse.urlsplit(sys.argv[2])
CLEAN_FLAG = sys.argv[3]
LOG = sys.argv[4]
OFFSETS = sorted(int(x) for x in sys.argv[5:])
log_lock = threading.Lock()
PASSED = ("Content-Length", "Content-Range", "Content-Type", "Accept-Ranges", "Last-Modified", "ETag")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.forward(body=False)

    def do_GET(self):
        self.forward(body=True)

    def forward(self, body):
        rng = self.headers.get("Range")
        corrupt = not os.path.exists(CLEAN_FLAG)
        upstream = http.client.HTTPConnection(UPSTREAM.hostname, UPSTREAM.port, timeout=30)
        headers = {"Range": rng} if rng else {}
        upstream.request(self.command, UPSTREAM.path.rstrip("/") + self.path, headers=headers)
        reply = upstream.getresponse()
        first = 0
        m = re.match(r"bytes (\d+)-", reply.getheader("Content-Range", ""))
        if m:
            first = int(m.group(1))
        sent = 0
        try:
            self.send_response(reply.status, reply.reason)
            for name in PASSED:
                value = reply.getheader(name)
                if value is not None:
                    self.send_header(name, value)
            self.end_headers()
            if body:
                while True:
                    chunk = reply.read(65536)
                    if not chunk:
                        break
                    if corrupt:
                        chunk = bytearray(chunk)
                        for off in OFFSETS:
                            if first + sent <= off < first + sent + len(chunk):
                                chunk[off - first - sent] ^= 0xFF
                    self.wfile.write(chunk)
                    sent += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            upstream.close()
            with log_lock, open(LOG, "a") as f:
                stage = "corrupting" if corrupt else "clean"
                f.write(f"{self.command} {(rng or '-').replace(' ', '')} {reply.status} {first} {sent} {stage}\n")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
report_port(PORT_FILE, server.server_address[1])
server.serve_forever()
