#!/usr/bin/python3
"""A scripted FTP control connection on 127.0.0.1 that misbehaves after the login (--mode):

  endless-multiline  the greeting is a multi-line reply that never ends
  endless-line       the greeting is one line that never ends
  hostile-pasv       logs in, then answers PASV with numbers far beyond a port's range

Each session's commands are appended to --log, one a line. The endless replies stop after
--limit bytes, so that the peer stops by itself. Runs until terminated."""

import argparse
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

    def handle(self):
        args = self.server.args
        self.log("CONNECT")
        try:
            if args.mode == "endless-multiline":
                self.say("220-welcome")
                sent = 0
                while sent < args.limit:
                    self.say("    and more welcome")
                    sent += 22
                return
            if args.mode == "endless-line":
                self.wfile.write(b"220 ")
                chunk = b"x" * 65536
                for _ in range(args.limit // len(chunk)):
                    self.wfile.write(chunk)
                return
            self.say("220 ready")
            while True:
                line = self.rfile.readline(4096).decode("latin-1").strip()
                if not line:
                    return
                self.log(line)
                verb = line.split(" ")[0].upper()
                if verb == "USER":
                    self.say("331 password please")
                elif verb == "PASS":
                    self.say("230 logged in")
                elif verb == "TYPE":
                    self.say("200 type set")
                elif verb == "SIZE":
                    self.say("213 1000")
                elif verb == "PASV":
                    self.say("227 Entering Passive Mode (127,0,0,1,99999999999999999999,"
                             "4294967296000)")
                elif verb == "EPSV":
                    self.say("229 Entering Extended Passive Mode (|||99999999999999999999|)")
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
    parser.add_argument("--mode", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--limit", type=int, default=64 * 1024 * 1024)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    report_port(args.port_file, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
