#!/usr/bin/python3
"""An FTP proxy for tests, on 127.0.0.1, in one of three modes:

  user  the client logs in as "USER ftp-user@ftp-host:ftp-port", then "PASS ftp-password"
  site  the client names the server with "SITE ftp-host:ftp-port", then logs in
  open  the client names the server with "OPEN ftp-host:ftp-port", then logs in

With --proxy-user the client must first log in to the proxy itself with "USER proxy-user" and
"PASS proxy-password". Anything else the client says before the server is chosen is refused
and recorded as "VIOLATION". Once connected, commands and replies are relayed; PASV is served
by the proxy, which relays the data connection. Every line is logged: "C: " for what the client
sent, "S: " for what the proxy answered."""

import argparse
import re
import socket
import sys
import threading

from listening import report_port

LOG_LOCK = threading.Lock()


def log(text):
    with LOG_LOCK:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


class Lines:
    """Line reader over a socket."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buf += data
        line, self.buf = self.buf.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")

    def reply(self):
        """A whole reply, multi-line ones included, as a list of lines."""
        first = self.line()
        if first is None:
            return None
        lines = [first]
        if len(first) > 3 and first[3] == "-":
            end = first[:3] + " "
            while True:
                nxt = self.line()
                if nxt is None:
                    return None
                lines.append(nxt)
                if nxt.startswith(end):
                    break
        return lines


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


class Session:
    def __init__(self, client, args):
        self.client = client
        self.cin = Lines(client)
        self.args = args
        self.server = None
        self.sin = None
        self.write_lock = threading.Lock()
        self.pasv_pending = False

    def say(self, text):
        with self.write_lock:
            log("S: " + text)
            self.client.sendall((text + "\r\n").encode("latin-1"))

    def violation(self, text):
        log("VIOLATION: " + text)

    def connect(self, target):
        m = re.fullmatch(r"([^:@ ]+):(\d+)", target)
        if not m:
            self.violation("bad target " + target)
            return False
        try:
            self.server = socket.create_connection((m.group(1), int(m.group(2))), timeout=10)
        except OSError as e:
            self.violation("cannot reach %s: %s" % (target, e))
            return False
        self.server.settimeout(None)
        self.sin = Lines(self.server)
        greeting = self.sin.reply()
        if greeting is None or not greeting[0].startswith("220"):
            return False
        threading.Thread(target=self.forward_replies, daemon=True).start()
        return True

    def send_server(self, line):
        self.server.sendall((line + "\r\n").encode("latin-1"))

    def forward_replies(self):
        """Passes the server's replies on as they come (an ABOR is answered twice)."""
        try:
            while True:
                reply = self.sin.reply()
                if reply is None:
                    break
                if self.pasv_pending and reply[-1].startswith("227"):
                    self.pasv_pending = False
                    self.bridge(reply[-1])
                    continue
                self.pasv_pending = False
                for r in reply:
                    self.say(r)
        except OSError:
            pass
        try:
            self.client.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def bridge(self, reply):
        """Relays the data connection of a PASV reply through a port of the proxy's own."""
        m = re.search(r"(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", reply)
        server_port = int(m.group(5)) * 256 + int(m.group(6))
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]

        def run():
            listener.settimeout(30)
            try:
                data_client, _ = listener.accept()
                data_server = socket.create_connection(("127.0.0.1", server_port), timeout=10)
            except OSError:
                listener.close()
                return
            listener.close()
            threading.Thread(target=pump, args=(data_server, data_client), daemon=True).start()
            threading.Thread(target=pump, args=(data_client, data_server), daemon=True).start()

        threading.Thread(target=run, daemon=True).start()
        self.say("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))

    def expect(self, what):
        line = self.cin.line()
        if line is None:
            return None
        log("C: " + line)
        return line

    def proxy_login(self):
        line = self.expect("USER")
        if line is None:
            return False  # a client that only tried the port
        if line != "USER " + self.args.proxy_user:
            self.violation("expected the proxy login, got " + str(line))
            self.say("530 Log in to the proxy first.")
            return False
        self.say("331 Proxy password required.")
        line = self.expect("PASS")
        if line is None:
            return False
        if line != "PASS " + self.args.proxy_password:
            self.violation("wrong proxy password")
            self.say("530 Proxy login incorrect.")
            return False
        self.say("230 Proxy login successful.")
        return True

    def choose_server(self):
        mode = self.args.mode
        line = self.expect("target")
        if line is None:
            return False
        if mode == "user":
            m = re.fullmatch(r"USER (.+)@([^@]+)", line)
            if not m:
                self.violation("expected USER ftp-user@ftp-host:ftp-port, got " + line)
                self.say("530 Name the server as user@host:port.")
                return False
            if not self.connect(m.group(2)):
                self.say("421 Cannot reach the server.")
                return False
            self.send_server("USER " + m.group(1))
            return True
        word = "SITE" if mode == "site" else "OPEN"
        m = re.fullmatch(word + r" (\S+)", line)
        if not m:
            self.violation("expected %s ftp-host:ftp-port, got %s" % (word, line))
            self.say("530 Name the server first.")
            return False
        if not self.connect(m.group(1)):
            self.say("421 Cannot reach the server.")
            return False
        self.say("220 Connected to %s." % m.group(1))
        return True

    def run(self):
        self.say("220 Test FTP proxy (%s mode) ready." % self.args.mode)
        if self.args.proxy_user and not self.proxy_login():
            return
        if not self.choose_server():
            return
        while True:
            line = self.cin.line()
            if line is None:
                break
            log("C: " + line)
            verb = line.split(" ", 1)[0].upper()
            if verb in ("PORT", "EPRT", "EPSV"):
                self.say("502 Only PASV through this proxy.")
                continue
            self.pasv_pending = verb == "PASV"
            self.send_server(line)

    def close(self):
        for s in (self.client, self.server):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass


def serve(args):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    port = listener.getsockname()[1]
    log("listening on %d" % port)
    report_port(args.port_file, port)
    while True:
        client, _ = listener.accept()

        def handle(c=client):
            session = Session(c, args)
            try:
                session.run()
            except OSError as e:
                log("closed: %s" % e)
            finally:
                session.close()

        threading.Thread(target=handle, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True, help="where the port listened on is written")
    parser.add_argument("--mode", choices=["user", "site", "open"], required=True)
    parser.add_argument("--proxy-user", default="")
    parser.add_argument("--proxy-password", default="")
    serve(parser.parse_args())


if __name__ == "__main__":
    main()
