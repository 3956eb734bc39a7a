#!/usr/bin/python3
"""An FTP server for tests (pyftpdlib, anonymous, on 127.0.0.1) with one misbehaviour chosen
on the command line:

  --drop-after-abort N  close the control connection right after answering the N-th ABOR of a
                        session, as a server that drops an idle client between two transfers
  --no-list             refuse every directory listing
  --idle-timeout S      close a control connection that has been idle for S seconds (with 421)

Commands and replies are logged to standard error."""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

from listening import report_port


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True, help="where the port listened on is written")
    parser.add_argument("--root", required=True)
    parser.add_argument("--drop-after-abort", type=int, default=0)
    parser.add_argument("--no-list", action="store_true")
    parser.add_argument("--idle-timeout", type=int, default=300)
    args = parser.parse_args()

    class Handler(FTPHandler):
        aborts = 0

        def ftp_ABOR(self, line):
            result = super().ftp_ABOR(line)
            self.aborts += 1
            if args.drop_after_abort and self.aborts == args.drop_after_abort:
                self.log("dropping the control connection")
                self.close_when_done()
            return result

        def ftp_LIST(self, path):
            if args.no_list:
                self.respond("550 Listings are not allowed here.")
                return
            return super().ftp_LIST(path)

    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG, format="%(asctime)s %(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root, perm="elr")
    Handler.authorizer = authorizer
    Handler.banner = "quirky test FTP server ready."
    Handler.timeout = args.idle_timeout
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    report_port(args.port_file, server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
