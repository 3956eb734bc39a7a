#!/usr/bin/env python3
"""Makes zip archives for the repair tests and a manifest of where every entry lies.

    zip_fixtures.py OUTDIR [zip64]
    zip_fixtures.py OUTDIR big MIB

Archives are made by Info-ZIP's zip and by Python's zipfile: stored and deflated entries, entries
followed by data descriptors, data before the first entry (as written by cat, and adjusted by
zip -A), a gap between entries, enciphered entries, and with "zip64" a sparse archive whose last
entries lie beyond 4 GiB. "big" makes only big.zip, MIB MiB of stored random entries and deflated
text entries. OUTDIR/manifest.txt has one line per archive and entry:

    archive NAME
    entry INDEX NAME FIRST LAST DATA_OFFSET COMPRESSED_SIZE METHOD FLAGS

FIRST is the entry's local header offset as Python's zipfile reads it from the central directory;
LAST is the byte before the next structure in the file (the next entry's header or the central
directory), less any gap the script itself put there. Neither depends on the code under test.
"""
import io
import os
import random
import struct
import subprocess
import sys
import zipfile

OUT = sys.argv[1]
MODE = sys.argv[2] if len(sys.argv) > 2 else ""
rng = random.Random(20240518)
manifest = []
gaps = {}  # archive -> {entry index: gap bytes after it}


def text_file(n):
    words = ["alpha", "beta", "gamma", "delta", "block", "range", "entry", "crc"]
    out, length = [], 0
    while length < n:
        out.append(rng.choice(words))
        length += len(out[-1]) + 1
    return (" ".join(out)[:n]).encode()


def random_file(n):
    return rng.randbytes(n)


def files(count, folder):
    """count files alternating text (compressible) and random (.bin, stored by zip -n .bin)."""
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(count):
        size = 3000 + 1500 * i
        name = f"f{i:02d}.bin" if i % 2 else f"f{i:02d}.txt"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(random_file(size) if i % 2 else text_file(size))
        names.append(name)
    return names


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True)


def describe(name):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        starts = sorted(i.header_offset for i in infos) + [z.start_dir]
        with open(path, "rb") as f:
            manifest.append(f"archive {name}")
            for index, info in enumerate(infos):
                f.seek(info.header_offset)
                header = f.read(30)
                n, e = struct.unpack("<HH", header[26:30])
                data = info.header_offset + 30 + n + e
                nxt = min(s for s in starts if s > info.header_offset)
                last = nxt - 1 - gaps.get(name, {}).get(index, 0)
                manifest.append(f"entry {index} {info.filename} {info.header_offset} {last} {data} "
                                f"{info.compress_size} {info.compress_type} {info.flag_bits}")


def write_manifest():
    with open(os.path.join(OUT, "manifest.txt"), "w") as m:
        m.write("\n".join(manifest) + "\n")


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek: it then follows every entry with a data descriptor."""

    def __init__(self, f):
        self.f, self.pos = f, 0

    def writable(self):
        return True

    def write(self, b):
        self.f.write(b)
        self.pos += len(b)
        return len(b)

    def tell(self):
        return self.pos

    def seekable(self):
        return False

    def flush(self):
        self.f.flush()


class Sparse:
    """Writes runs of zero bytes as holes, so that a 4 GiB entry costs no disk space."""

    def __init__(self, f):
        self.f = f

    def write(self, b):
        if len(b) >= 65536 and b.count(0) == len(b):
            self.f.seek(len(b), os.SEEK_CUR)
            self.f.truncate(self.f.tell())
            return len(b)
        return self.f.write(b)

    def __getattr__(self, attr):
        return getattr(self.f, attr)


def big(mib):
    total = mib << 20
    with zipfile.ZipFile(os.path.join(OUT, "big.zip"), "w") as z:
        i = 0
        while total > 0:
            size = min(total, 8 << 20)
            z.writestr(f"part{i:03d}.bin", rng.randbytes(size), compress_type=zipfile.ZIP_STORED)
            z.writestr(f"notes{i:03d}.txt", text_file(20000), compress_type=zipfile.ZIP_DEFLATED)
            total -= size
            i += 1
    describe("big.zip")


def small(zip64):
    src = os.path.join(OUT, "src")
    names = files(14, src)

    # zip: deflated text, stored random data, extra fields that differ between local and central.
    run(["zip", "-q", "-X", "-n", ".bin", "../zip-mixed.zip"] + names, src)
    # zip writing to a pipe: every entry deflated and followed by a data descriptor.
    with open(os.path.join(OUT, "zip-stream.zip"), "wb") as out:
        out.write(subprocess.run(["zip", "-q", "-", *names], cwd=src, check=True,
                                 stdout=subprocess.PIPE).stdout)
    # Data before the first entry: offsets relative to the archive (cat), and adjusted (zip -A).
    prefix = random_file(4321)
    with open(os.path.join(OUT, "zip-mixed.zip"), "rb") as z:
        mixed = z.read()
    for name in ["zip-sfx.zip", "zip-sfx-adjusted.zip"]:
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(prefix + mixed)
    run(["zip", "-q", "-A", "../zip-sfx-adjusted.zip"], src)
    # Enciphered entries (which cannot be tested without their password) beside plain ones.
    run(["zip", "-q", "-P", "secret", "../zip-crypt.zip"] + names[:3], src)
    run(["zip", "-q", "../zip-crypt.zip"] + names[3:6], src)

    # Python: stored and deflated entries with comments and extra fields.
    with zipfile.ZipFile(os.path.join(OUT, "py-mixed.zip"), "w") as z:
        for i, name in enumerate(names):
            info = zipfile.ZipInfo(f"py/{name}", date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = zipfile.ZIP_DEFLATED if i % 3 else zipfile.ZIP_STORED
            info.comment = f"entry {i}".encode()
            info.extra = struct.pack("<HH", 0xCAFE, 4) + b"HALV" if i % 4 == 1 else b""
            with open(os.path.join(src, name), "rb") as f:
                z.writestr(info, f.read())
    # Python writing to a stream it cannot seek: data descriptors.
    with open(os.path.join(OUT, "py-stream.zip"), "wb") as raw:
        with zipfile.ZipFile(Unseekable(raw), "w", compression=zipfile.ZIP_DEFLATED) as z:
            for name in names:
                with open(os.path.join(src, name), "rb") as f, z.open(f"s/{name}", "w") as dest:
                    dest.write(f.read())
    # A gap of foreign bytes between entries 4 and 5, and a prefix before entry 0.
    gaps["py-gap.zip"] = {4: 777}
    with open(os.path.join(OUT, "py-gap.zip"), "wb") as raw:
        raw.write(b"#!/bin/sh\nexit 0\n")
        with zipfile.ZipFile(raw, "w", compression=zipfile.ZIP_DEFLATED) as z:
            for i, name in enumerate(names):
                with open(os.path.join(src, name), "rb") as f:
                    z.writestr(f"g/{name}", f.read())
                if i == 4:
                    z.fp.write(random_file(777))
                    z.start_dir = z.fp.tell()

    for name in ["zip-mixed.zip", "zip-stream.zip", "zip-sfx.zip", "zip-sfx-adjusted.zip",
                 "zip-crypt.zip", "py-mixed.zip", "py-stream.zip", "py-gap.zip"]:
        describe(name)

    if zip64:
        with open(os.path.join(OUT, "py-zip64.zip"), "wb") as raw:
            with zipfile.ZipFile(Sparse(raw), "w", allowZip64=True) as z:
                with open(os.path.join(src, names[1]), "rb") as f:
                    z.writestr("before.bin", f.read())
                chunk = bytes(1 << 20)
                with z.open("zeros.bin", "w", force_zip64=True) as dest:
                    for _ in range(4096 + 3):
                        dest.write(chunk)
                for name in names[2:5]:
                    with open(os.path.join(src, name), "rb") as f:
                        z.writestr(f"after/{name}", f.read())
        describe("py-zip64.zip")


if MODE == "big":
    big(int(sys.argv[3]))
else:
    small(MODE == "zip64")
write_manifest()
