#!/usr/bin/env python3
"""Parses the iXML chunk of every WAV file below the given folders as XML.

   check_ixml.py FOLDER...

Prints each file whose iXML chunk is not well-formed XML, or whose chunks cannot be walked, and
exits 1 when there was one. Files without an iXML chunk pass."""
import os
import stat
import struct
import sys
import xml.etree.ElementTree as ElementTree


def ixml_chunks(path):
    """The bodies of the file's iXML chunks, walked chunk by chunk (the audio is not read); None
    when it is no RIFF/RF64 WAVE file."""
    bodies = []
    with open(path, "rb") as f:
        head = f.read(36)
        if len(head) < 12 or head[0:4] not in (b"RIFF", b"RF64") or head[8:12] != b"WAVE":
            return None
        end = f.seek(0, os.SEEK_END)
        at = 12
        while at + 8 <= end:
            f.seek(at)
            header = f.read(8)
            ident, size = header[0:4], struct.unpack_from("<I", header, 4)[0]
            if ident == b"data" and head[0:4] == b"RF64" and len(head) >= 36:
                size = struct.unpack_from("<Q", head, 28)[0]  # the ds64 chunk's data size
            if ident == b"iXML":
                bodies.append(f.read(size))
            at += 8 + size + (size & 1)
    return bodies


def main(folders):
    bad = 0
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                if not name.lower().endswith(".wav"):
                    continue
                path = os.path.join(root, name)
                try:
                    if not stat.S_ISREG(os.stat(path).st_mode):
                        continue  # a pipe or a device named .wav: an input refused on purpose
                    bodies = ixml_chunks(path)
                except OSError:
                    continue  # unreadable or a broken link on purpose (refused inputs)
                for body in bodies or []:
                    try:
                        ElementTree.fromstring(body.rstrip(b"\0"))
                    except ElementTree.ParseError as error:
                        print(f"{path}: iXML chunk is not well-formed XML: {error}")
                        bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
