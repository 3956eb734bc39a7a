#!/usr/bin/python3
"""An HTTP server on 127.0.0.1 that serves one file the way a chosen kind of unusual or hostile
server does (--mode). Every request is appended to --log as one JSON line (path, headers, bytes of
body sent), so a test can count requests and check what was sent. Runs until terminated."""

import argparse
import json
import re
import socketserver
import threading

from listening import report_port

FILE = b""
LOCK = threading.Lock()


def parse_range(value):
    m = re.fullmatch(r"\s*bytes=(\d+)-(\d*)\s*", value or "")
    if not m:
        return None
    first = int(m.group(1))
    last = int(m.group(2)) if m.group(2) else None
    return first, last


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        line = self.rfile.readline(65537).decode("latin-1").strip()
        if not line:
            return
        headers = {}
        while True:
            h = self.rfile.readline(65537).decode("latin-1")
            if h in ("\r\n", "\n", ""):
                break
            name, _, value = h.partition(":")
            headers[name.strip().lower()] = value.strip()
        parts = line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        sent = 0
        try:
            sent = self.answer(path, headers)
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            with LOCK, open(self.server.args.log, "a") as log:
                log.write(json.dumps({"path": path, "headers": headers, "sent": sent}) + "\n")

    def send(self, status, headers, body=b"", chunked=False, cut=None):
        head = "HTTP/1.1 %s\r\n" % status
        for name, value in headers:
            head += "%s: %s\r\n" % (name, value)
        if chunked:
            head += "Transfer-Encoding: chunked\r\n"
        else:
            head += "Content-Length: %d\r\n" % len(body)
        head += "Connection: close\r\n\r\n"
        self.wfile.write(head.encode("latin-1"))
        if cut is not None:
            body = body[:cut]
        if chunked:
            for i in range(0, len(body), 16384):
                piece = body[i:i + 16384]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)
        self.wfile.flush()
        return len(body)

    def ranged(self, headers, cap=None):
        """The reply of a server with ranges: (status, headers, body)."""
        size = len(FILE)
        r = parse_range(headers.get("range"))
        common = [("Content-Type", "application/octet-stream"), ("Accept-Ranges", "bytes")]
        if r is None:
            return "200 OK", common, FILE
        first, last = r
        last = size - 1 if last is None else min(last, size - 1)
        if cap is not None:
            last = min(last, first + cap - 1)
        return ("206 Partial Content",
                common + [("Content-Range", "bytes %d-%d/%d" % (first, last, size))],
                FILE[first:last + 1])

    def answer(self, path, headers):
        mode = self.server.args.mode
        probe = headers.get("range") == "bytes=1-2"
        if mode == "ranges":
            return self.send(*self.ranged(headers))
        if mode == "early-close":
            status, h, body = self.ranged(headers)
            return self.send(status, h, body, cut=None if probe else self.server.args.cut)
        if mode == "capped":
            # Every data request is answered with a 206 of at most --cut bytes.
            return self.send(*self.ranged({"range": headers.get("range", "bytes=0-")},
                                          cap=self.server.args.cut))
        if mode == "chunked206":
            status, h, body = self.ranged({"range": headers.get("range", "bytes=0-")})
            return self.send(status, h, body, chunked=not probe)
        if mode == "chunked200":
            if probe:
                return self.send(*self.ranged(headers))
            return self.send("200 OK", [("Content-Type", "application/octet-stream")], FILE,
                             chunked=True)
        if mode == "bad-range":
            if probe:
                return self.send(*self.ranged(headers))
            return self.send("206 Partial Content",
                             [("Content-Range", "bytes 7-x/%d" % len(FILE))], FILE)
        if mode == "loop":
            target = {"/a": "/b", "/b": "/c", "/c": "/b"}.get(path, "/b")
            return self.send("302 Found", [("Location", target)])
        if mode == "other-scheme":
            return self.send("302 Found", [("Location", "gopher://127.0.0.1/1/x")])
        if mode == "huge-header":
            # Header lines without end (bounded here, so that the peer stops by itself).
            self.wfile.write(b"HTTP/1.1 206 Partial Content\r\n")
            pad = b"X-Pad: " + b"p" * 1000 + b"\r\n"
            for _ in range(self.server.args.cut // len(pad)):
                self.wfile.write(pad)
            self.wfile.write(b"\r\n")
            return 0
        if mode == "absurd-size":
            return self.send("206 Partial Content",
                             [("Content-Range", "bytes 1-2/%d" % (1 << 62))], FILE[1:3])
        if mode == "no-ranges":
            return self.send("200 OK", [("Content-Type", "application/octet-stream")], FILE)
        if mode == "no-length":
            head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" \
                   "Connection: close\r\n\r\n"
            self.wfile.write(head.encode("latin-1"))
            self.wfile.write(FILE)
            return len(FILE)
        raise ValueError("unknown mode " + mode)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global FILE
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True, help="where the port listened on is written")
    parser.add_argument("--file", required=True, help="the content served")
    parser.add_argument("--mode", default="ranges")
    parser.add_argument("--log", required=True)
    parser.add_argument("--cut", type=int, default=100000,
                        help="early-close: body bytes per reply; capped: bytes per range; "
                             "huge-header: header bytes")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        FILE = f.read()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    report_port(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
