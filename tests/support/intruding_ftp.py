#!/usr/bin/python3
"""An FTP server on 127.0.0.1 serving one file (--file) under any name, in active mode only, with a
third party beside it: after each PORT or EPRT, before the server's own data connection, a
connection from --intruder (another local address) reaches the client's data port and sends
--garbage bytes. Each session's commands, and what each data connection managed, are appended to
--log. Runs until terminated."""

import argparse
import socket
import socketserver
import threading

from listening import report_port

LOCK = threading.Lock()


class Handler(socketserver.StreamRequestHandler):
    def log(self, text):
        with LOCK, open(self.server.args.log, "a") as f:
            f.write(text + "\n")

    def say(self, text):
        self.wfile.write((text + "\r\n").encode("latin-1"))
        self.wfile.flush()

    def send_data(self, source, payload):
        """Connects from source to the client's data port and sends payload; what happened."""
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                s.bind((source, 0))
                s.settimeout(10)
                s.connect(self.port)
                s.sendall(payload)
                s.shutdown(socket.SHUT_WR)
                # Until the client closes: a refused intruder is closed at once.
                while s.recv(4096):
                    pass
            return "sent %d" % len(payload)
        except OSError as error:
            return "failed: %s" % error

    def handle(self):
        args = self.server.args
        with open(args.file, "rb") as f:
            content = f.read()
        self.port = None
        rest = 0
        self.say("220 ready")
        try:
            while True:
                line = self.rfile.readline(4096).decode("latin-1").strip()
                if not line:
                    return
                self.log(line)
                verb, _, arg = line.partition(" ")
                verb = verb.upper()
                if verb == "USER":
                    self.say("331 password please")
                elif verb == "PASS":
                    self.say("230 logged in")
                elif verb == "TYPE":
                    self.say("200 type set")
                elif verb == "SIZE":
                    self.say("213 %d" % len(content))
                elif verb == "PORT":
                    n = [int(x) for x in arg.split(",")]
                    self.port = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
                    self.say("200 PORT ok")
                elif verb == "EPRT":
                    parts = arg.split(arg[0])
                    self.port = (parts[2], int(parts[3]))
                    self.say("200 EPRT ok")
                elif verb == "REST":
                    rest = int(arg)
                    self.say("350 restarting at %d" % rest)
                elif verb == "RETR" and self.port:
                    self.say("150 opening data connection (%d bytes)" % len(content))
                    self.log("INTRUDER " + self.send_data(args.intruder,
                                                          b"\xee" * args.garbage))
                    self.log("DATA " + self.send_data("127.0.0.1", content[rest:]))
                    rest = 0
                    self.port = None
                    self.say("226 transfer complete")
                elif verb == "ABOR":
                    self.say("226 nothing to abort")
                elif verb == "QUIT":
                    self.say("221 bye")
                    return
                else:
                    self.say("502 not implemented")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True, help="where the port listened on is written")
    parser.add_argument("--file", required=True)
    parser.add_argument("--intruder", default="127.0.0.2")
    parser.add_argument("--garbage", type=int, default=65536)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    report_port(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
