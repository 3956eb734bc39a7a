#!/usr/bin/python3
"""An FTP server on 127.0.0.1 that records every command line it receives and serves one file
(--file) under one name (--name, in any folder), over passive data connections.

Each received line is appended to --log without its line end, other control characters written
as \\xHH, and every session begins with the line "CONNECT". A line is what the server reads up
to a LF, as FTP servers do: a command whose argument holds CR LF arrives as two commands. Commands
that change files (DELE, RMD, MKD, RNFR, RNTO, SITE) are answered as done, so that whatever a
client was made to send shows in the log. Any user and password log in. Runs until terminated."""

import argparse
import socket
import socketserver
import threading

from listening import report_port

LOCK = threading.Lock()


def visible(raw):
    return "".join(chr(b) if 32 <= b < 127 else "\\x%02x" % b for b in raw)


class Handler(socketserver.StreamRequestHandler):
    def log(self, text):
        with LOCK, open(self.server.args.log, "a") as f:
            f.write(text + "\n")

    def say(self, text):
        self.wfile.write((text + "\r\n").encode("latin-1"))
        self.wfile.flush()

    def served(self, argument):
        return argument.rsplit("/", 1)[-1] == self.server.args.name

    def handle(self):
        content = self.server.content
        self.log("CONNECT")
        listener = None
        rest = 0
        try:
            self.say("220 ready")
            while True:
                raw = self.rfile.readline(65536)
                if not raw:
                    return
                if raw.endswith(b"\n"):
                    raw = raw[:-1]
                if raw.endswith(b"\r"):
                    raw = raw[:-1]
                self.log(visible(raw))
                verb, _, argument = raw.decode("latin-1").partition(" ")
                verb = verb.upper()
                if verb == "USER":
                    self.say("331 password please")
                elif verb == "PASS":
                    self.say("230 logged in")
                elif verb in ("TYPE", "NOOP", "CWD", "MODE"):
                    self.say("200 ok")
                elif verb == "SIZE":
                    if self.served(argument):
                        self.say("213 %d" % len(content))
                    else:
                        self.say("550 no such file")
                elif verb in ("PASV", "EPSV"):
                    if listener:
                        listener.close()
                    listener = socket.socket()
                    listener.settimeout(30)
                    listener.bind(("127.0.0.1", 0))
                    listener.listen(1)
                    port = listener.getsockname()[1]
                    if verb == "PASV":
                        self.say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8,
                                                                                 port & 255))
                    else:
                        self.say("229 Entering Extended Passive Mode (|||%d|)" % port)
                elif verb == "REST":
                    rest = int(argument) if argument.isdigit() else 0
                    self.say("350 restarting")
                elif verb == "RETR":
                    if listener is None or not self.served(argument):
                        self.say("550 no such file")
                        continue
                    self.say("150 Opening BINARY mode data connection (%d bytes)" % len(content))
                    try:
                        connection, _ = listener.accept()
                    except OSError:
                        self.say("425 no data connection")
                        continue
                    listener.close()
                    listener = None
                    try:
                        connection.sendall(content[rest:])
                    except OSError:
                        pass
                    connection.close()
                    rest = 0
                    self.say("226 done")
                elif verb == "ABOR":
                    self.say("225 no transfer to abort")
                elif verb in ("DELE", "RMD", "MKD", "RNFR", "RNTO", "SITE"):
                    self.say("250 done")
                elif verb == "QUIT":
                    self.say("221 bye")
                    return
                else:
                    self.say("502 not implemented")
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            if listener:
                listener.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True, help="where the port listened on is written")
    parser.add_argument("--file", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    with open(args.file, "rb") as f:
        server.content = f.read()
    open(args.log, "a").close()
    report_port(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
