#!/usr/bin/env python3
"""Checks the ASC MHL of a destination against what the public ASC MHL v2.0 schemas require
(ASCMHL.xsd for each manifest, ASCMHLDirectory.xsd for the chain), with Python's XML parser:

   check_mhl.py ROOT GENERATIONS [WINE]

Every element in its namespace and in the schema's order, the attributes and their formats; the
chain lists generations 1..GENERATIONS, each the C4 id (SHA-512 in base 58) of its manifest; every
file a manifest lists lies below ROOT with that size and the XXH64 and XXH3 that xxhsum gives.
WINE (any word): the files were written by the Windows build, whose paths must use '/' too.
Prints each problem and exits 1 when there was one."""
import hashlib
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

MHL = "{urn:ASC:MHL:v2.0}"
DIRECTORY = "{urn:ASC:MHL:DIRECTORY:v2.0}"
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
DATE_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$")
HASHES = ["md5", "sha1", "c4", "xxh32", "xxh64", "xxh3", "xxh128"]
problems = []


def problem(text):
    problems.append(text)


def c4_id(data):
    number = int.from_bytes(hashlib.sha512(data).digest(), "big")
    digits = ""
    for _ in range(88):
        number, digit = divmod(number, 58)
        digits = BASE58[digit] + digits
    return "c4" + digits


def children(element):
    return [child.tag for child in element]


def in_order(where, tags, sequence):
    """The tags follow `sequence` (pairs of name, minimum, maximum; None: unbounded)."""
    at = 0
    for name, least, most in sequence:
        count = 0
        while at < len(tags) and tags[at] == name:
            at += 1
            count += 1
        if count < least or (most is not None and count > most):
            problem(f"{where}: {count} <{name}>, the schema allows {least}..{most}")
    if at != len(tags):
        problem(f"{where}: elements out of the schema's order: {tags}")


def date_attribute(where, element, name, required):
    value = element.get(name)
    if value is None:
        if required:
            problem(f"{where}: no {name}")
    elif not DATE_TIME.match(value):
        problem(f"{where}: {name} {value!r} is no dateTime")


def xxhsum(kind, path):
    out = subprocess.run(["xxhsum", kind, path], capture_output=True, text=True, check=True).stdout
    # "ef46db3751d8e999  PATH" or "XXH3 (PATH) = 2d06800538d394c2"
    return out.split()[0] if kind == "-H64" else out.rsplit("=", 1)[1].strip()


def check_manifest(root, name, data):
    where = f"ascmhl/{name}"
    hashlist = ElementTree.fromstring(data)
    if hashlist.tag != MHL + "hashlist" or hashlist.get("version") != "2.0":
        problem(f"{where}: root {hashlist.tag} version {hashlist.get('version')}")
        return
    in_order(where, children(hashlist), [(MHL + "creatorinfo", 1, 1), (MHL + "processinfo", 1, 1),
                                        (MHL + "hashes", 0, 1), (MHL + "metadata", 0, 1),
                                        (MHL + "references", 0, 1)])
    creator = hashlist.find(MHL + "creatorinfo")
    if creator is not None:
        in_order(where + " creatorinfo", children(creator),
                 [(MHL + "creationdate", 1, 1), (MHL + "hostname", 1, 1), (MHL + "tool", 1, 1),
                  (MHL + "author", 0, None), (MHL + "location", 0, 1), (MHL + "comment", 0, 1)])
        date = creator.findtext(MHL + "creationdate") or ""
        if not DATE_TIME.match(date):
            problem(f"{where}: creationdate {date!r} is no dateTime")
    process = hashlist.find(MHL + "processinfo")
    if process is not None:
        in_order(where + " processinfo", children(process),
                 [(MHL + "process", 1, 1), (MHL + "roothash", 0, 1), (MHL + "ignore", 0, 1)])
        if process.findtext(MHL + "process") not in ("in-place", "transfer", "flatten"):
            problem(f"{where}: process {process.findtext(MHL + 'process')!r}")
        for ignore in process.findall(MHL + "ignore"):
            in_order(where + " ignore", children(ignore), [(MHL + "pattern", 1, None)])
    hashes = hashlist.find(MHL + "hashes")
    listed = []
    for entry in [] if hashes is None else list(hashes):
        if entry.tag != MHL + "hash":
            problem(f"{where}: {entry.tag} in <hashes>")
            continue
        tags = children(entry)
        kinds = [t for t in tags[1:] if t in [MHL + h for h in HASHES]]
        in_order(where + " hash", tags, [(MHL + "path", 1, 1)] + [(k, 1, 1) for k in kinds] +
                 [(MHL + "previousPath", 0, 1), (MHL + "metadata", 0, 1)])
        if not kinds or len(set(kinds)) != len(kinds):
            problem(f"{where}: hash kinds {kinds}")
        path = entry.find(MHL + "path")
        if path is None:
            continue
        relative = path.text or ""
        listed.append(relative)
        if "\\" in relative or relative.startswith("/"):
            problem(f"{where}: {relative!r} is not relative with '/'")
        full = os.path.join(root, *relative.split("/"))
        date_attribute(f"{where} {relative}", path, "lastmodificationdate", True)
        if not os.path.isfile(full):
            problem(f"{where}: {relative} is not there")
            continue
        if path.get("size") != str(os.path.getsize(full)):
            problem(f"{where}: {relative} size {path.get('size')}, the file has "
                    f"{os.path.getsize(full)}")
        for kind, option in (("xxh64", "-H64"), ("xxh3", "-H3")):
            value = entry.find(MHL + kind)
            if value is None:
                problem(f"{where}: {relative} has no {kind}")
                continue
            if value.get("action") not in ("original", "verified", "failed"):
                problem(f"{where}: {relative} {kind} action {value.get('action')!r}")
            date_attribute(f"{where} {relative} {kind}", value, "hashdate", False)
            if value.text != xxhsum(option, full):
                problem(f"{where}: {relative} {kind} {value.text}, xxhsum {option} says "
                        f"{xxhsum(option, full)}")
    return listed


def main():
    root, generations = sys.argv[1], int(sys.argv[2])
    folder = os.path.join(root, "ascmhl")
    with open(os.path.join(folder, "ascmhl_chain.xml"), "rb") as f:
        chain = ElementTree.fromstring(f.read())
    if chain.tag != DIRECTORY + "ascmhldirectory":
        problem(f"chain: root {chain.tag}")
    in_order("chain", children(chain), [(DIRECTORY + "hashlist", 1, None)])
    numbers = []
    for entry in chain:
        in_order("chain hashlist", children(entry),
                 [(DIRECTORY + "path", 1, 1), (DIRECTORY + "c4", 1, 1)])
        number = entry.get("sequencenr", "")
        numbers.append(int(number) if number.isdigit() else -1)
        name = entry.findtext(DIRECTORY + "path") or ""
        if not re.match(r"^%04d_.+_\d{4}-\d\d-\d\d_\d{6}Z\.mhl$" % numbers[-1], name):
            problem(f"chain: generation {number} names {name!r}")
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if entry.findtext(DIRECTORY + "c4") != c4_id(data):
            problem(f"chain: generation {number} c4 {entry.findtext(DIRECTORY + 'c4')}, the "
                    f"manifest's is {c4_id(data)}")
        for relative in check_manifest(root, name, data) or []:
            print(f"{number} {relative}")
    if numbers != list(range(1, generations + 1)):
        problem(f"chain: generations {numbers}, expected 1..{generations}")
    for text in problems:
        print("PROBLEM " + text, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
