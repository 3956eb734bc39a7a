"""How a test peer tells the test that started it which port it listens on.

A peer binds port 0, so that the system picks a port nobody uses, and once it listens writes the
number to the file the test named (--port-file). The line appears whole: it is written beside the
file, then renamed into place.
"""
import os


def report_port(path, port):
    with open(path + ".part", "w") as f:
        f.write("%d\n" % port)
    os.rename(path + ".part", path)
