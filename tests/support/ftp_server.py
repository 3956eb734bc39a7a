#!/usr/bin/python3
"""A scriptable FTP server for tests: serves one folder on 127.0.0.1 to a user with a
password and/or anonymous users, optionally without the SIZE command and with slow data
transfers. Runs in the foreground until it is terminated."""

import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

from listening import report_port


def make_handler(args):
    class Handler(FTPHandler):
        # Replies to RETR name the file size in the form many servers use,
        # "150 Opening BINARY mode data connection for a.zip (123456 bytes).", so a client
        # without SIZE can still learn it.
        def ftp_RETR(self, file):
            self._retr_name = file
            try:
                return super().ftp_RETR(file)
            finally:
                self._retr_name = None

        def respond(self, resp, logfun=logging.debug):
            name = getattr(self, "_retr_name", None)
            if args.size_in_reply and name and resp[:3] in ("125", "150"):
                try:
                    size = os.path.getsize(name)
                    resp = "%s Opening BINARY mode data connection for %s (%d bytes)." % (
                        resp[:3], os.path.basename(name), size)
                except OSError:
                    pass
            return super().respond(resp, logfun)

    Handler.banner = "halvoreen test FTP server ready."
    # A wrong password is refused at once instead of after the usual three seconds.
    Handler.auth_failed_timeout = 0
    dropped = ({"SIZE"} if args.no_size else set()) | ({"REST"} if args.no_rest else set())
    if dropped:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in dropped}
    if args.rate > 0:
        Handler.dtp_handler = type("Throttled", (ThrottledDTPHandler,), {"write_limit": args.rate})
    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True, help="where the port listened on is written")
    parser.add_argument("--root", required=True, help="folder served")
    parser.add_argument("--user", default="", help="user name; none when empty")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true", help="allow anonymous logins")
    parser.add_argument("--no-size", action="store_true", help="answer SIZE as unknown")
    parser.add_argument("--no-rest", action="store_true", help="refuse REST (no resume)")
    parser.add_argument("--rate", type=int, default=0, help="data bytes per second, 0: unlimited")
    parser.add_argument("--no-size-in-reply", dest="size_in_reply", action="store_false",
                        help="keep the file size out of the RETR reply")
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG,
                        format="%(asctime)s %(message)s")
    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")
    handler = make_handler(args)
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    report_port(args.port_file, server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
