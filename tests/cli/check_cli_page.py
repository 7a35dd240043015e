#!/usr/bin/env python3
"""Checks what a browser made of the page `tolvane-cli --report FILE.html` wrote, against what
the test knows of its card.

check_cli_page.py DOM NETLOG STDERR EXPECT.json: the first three as for check_html_page.py;
EXPECT.json holds
  state      the page's state line
  tasks      the text of the summary's Tasks row
  recordings one entry per recording shown, in order:
    name, inputs (the member files, whose data make the stream the picture is measured from),
    labels ([[channel number, label text]...]), clipped (channels), first_clip (the time of the
    first clipped sample, as the page writes it), silent (channels), members (boundary names),
    boundaries (their seconds into the stream), first_tick, warnings, outputs (paths, whose
    XXH3-64 the page must show; an empty list: no outputs table)
Each picture's lanes are decoded back to one height per column and compared with the heights
computed here from the members' samples: the picture must show every column's peak as the
samples have it. Prints what is wrong; exit status 1 then.
"""
import json
import math
import re
import struct
import subprocess
import sys

from check_html_page import classes, inside, load

LANE_UNITS = 20
DB_PER_UNIT = 3.0
PICTURE_COLUMNS = 3600


def read_wav(path):
    """(channels, bits, float, rate, data bytes) of a WAV file of ours."""
    raw = open(path, "rb").read()
    at = 12
    fmt = data = None
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        body = raw[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            data = body
        at += 8 + size + (size % 2)
    return fmt[1], fmt[5], fmt[0] == 3, fmt[2], data


def stream_units(inputs):
    """Per channel, the lane height of each column, as the picture must draw it."""
    stream = b""
    for path in inputs:
        channels, bits, is_float, rate, data = read_wav(path)
        stream += data
    width = bits // 8
    frame_bytes = channels * width
    frames = len(stream) // frame_bytes
    column_frames = max(1, -(-frames // PICTURE_COLUMNS))
    columns = -(-frames // column_frames)
    peaks = [[0.0] * columns for _ in range(channels)]
    full = float(1 << (bits - 1))
    for f in range(frames):
        column = f // column_frames
        base = f * frame_bytes
        for c in range(channels):
            sample = stream[base + c * width:base + (c + 1) * width]
            if is_float:
                value = abs(struct.unpack("<f", sample)[0])
            else:
                value = abs(int.from_bytes(sample, "little", signed=True)) / full
            if value > peaks[c][column]:
                peaks[c][column] = value
    units = []
    for c in range(channels):
        lane = []
        for peak in peaks[c]:
            if peak == 0:
                lane.append(LANE_UNITS)
            else:
                u = int(math.floor(-20 * math.log10(peak) / DB_PER_UNIT + 0.5))
                lane.append(min(max(u, 0), LANE_UNITS - 1))
        units.append(lane)
    return units, columns


def path_units(d, columns):
    """The heights a lane's peak outline holds, one per column."""
    m = re.fullmatch(r"M0 %dV(\d+)l(.*)h1V%dz" % (LANE_UNITS, LANE_UNITS), d)
    if not m:
        return None
    heights = [int(m.group(1))]
    numbers = [int(x) for x in re.findall(r"-?\d+", m.group(2))]
    for step, change in zip(numbers[0::2], numbers[1::2]):
        if step != 1:
            return None
        heights.append(heights[-1] + change)
    return heights if len(heights) == columns else None


def xxh3(path):
    out = subprocess.run(["xxhsum", "-H3", path], capture_output=True, text=True).stdout
    return out.split()[-1] if out else ""


def main():
    dom_path, netlog_path, stderr_path, expect_path = sys.argv[1:5]
    expect = json.load(open(expect_path))
    elements, problems = load(dom_path, netlog_path, stderr_path)

    state = [e["text"] for e in elements if "state" in classes(e)]
    if state != [expect["state"]]:
        problems.append("state %r, expected %r" % (state, expect["state"]))
    tasks = [e["parent"]["text"] for e in elements
             if e["tag"] == "th" and e["text"] == "Tasks" and e["parent"]]
    if tasks != ["Tasks" + expect["tasks"]]:
        problems.append("tasks %r, expected %r" % (tasks, expect["tasks"]))
    sections = [e for e in elements if e["tag"] == "section" and "recording" in classes(e)]
    if len(sections) != len(expect["recordings"]):
        problems.append("%d recordings shown, expected %d" % (len(sections),
                                                             len(expect["recordings"])))
    for section, want in zip(sections, expect["recordings"]):
        check_recording(elements, section, want, problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


def check_recording(elements, section, want, problems):
    name = want["name"]

    def within(e, ancestor=section):
        return inside(e, ancestor)

    h2 = [e["text"] for e in elements if e["tag"] == "h2" and within(e)]
    if h2 != [name]:
        problems.append("%s: named %r" % (name, h2))
    warnings = [e["text"] for e in elements if "warning" in classes(e) and within(e)]
    if warnings != want["warnings"]:
        problems.append("%s: warnings %r, expected %r" % (name, warnings, want["warnings"]))

    svg = [e for e in elements if e["tag"] == "svg" and within(e)]
    if len(svg) != 1:
        problems.append("%s: %d pictures" % (name, len(svg)))
        return
    width = int(float(svg[0]["attrs"]["viewbox"].split()[2]))
    labels = [[int(e["attrs"].get("data-channel")), e["text"]] for e in elements
              if e["tag"] == "div" and "lane" in classes(e) and within(e)]
    if labels != want["labels"]:
        problems.append("%s: lane labels %r, expected %r" % (name, labels, want["labels"]))
    lanes = [e for e in elements if e["tag"] == "g" and "lane" in classes(e) and within(e, svg[0])]

    def paths(lane, cls):
        return [e["attrs"]["d"] for e in elements
                if e["tag"] == "path" and cls in classes(e) and inside(e, lane)]

    clipped = [int(g["attrs"]["data-channel"]) for g in lanes if "clipped" in classes(g)]
    if clipped != want["clipped"]:
        problems.append("%s: clipped lanes %r, expected %r" % (name, clipped, want["clipped"]))
    firsts = [g["attrs"].get("data-first-clip") for g in lanes if "clipped" in classes(g)]
    if want["clipped"] and firsts[:1] != [want["first_clip"]]:
        problems.append("%s: first clip at %r, expected %r" % (name, firsts, want["first_clip"]))
    silent = [int(g["attrs"]["data-channel"]) for g in lanes if "silent" in classes(g)]
    if silent != want["silent"]:
        problems.append("%s: silent lanes %r, expected %r" % (name, silent, want["silent"]))

    # Every column's height against the samples.
    units, columns = stream_units(want["inputs"])
    if columns != width:
        problems.append("%s: %d columns, the samples make %d" % (name, width, columns))
    for c, lane in enumerate(lanes):
        drawn = paths(lane, "peak")
        heights = path_units(drawn[0], columns) if drawn else [LANE_UNITS] * columns
        if heights is None:
            problems.append("%s: lane %d's outline cannot be read" % (name, c + 1))
        elif heights != units[c]:
            wrong = [i for i in range(columns) if heights[i] != units[c][i]]
            problems.append("%s: lane %d differs from the samples in %d columns, first %d: "
                            "%d, expected %d" % (name, c + 1, len(wrong), wrong[0],
                                                 heights[wrong[0]], units[c][wrong[0]]))

    seconds = float(want["seconds"])
    members = [(e["attrs"].get("data-member"), e["attrs"]["d"]) for e in elements
               if e["tag"] == "path" and "member" in classes(e) and within(e, svg[0])]
    if [m[0] for m in members] != want["members"]:
        problems.append("%s: member boundaries %r, expected %r" % (name, members, want["members"]))
    else:
        for (member, d), at in zip(members, want["boundaries"]):
            x = float(re.match(r"M([\d.]+) ", d).group(1))
            if abs(x * seconds / width - at) > seconds / width:
                problems.append("%s: %s's boundary at column %g, expected %gs" % (name, member,
                                                                                 x, at))
    ticks = [e["text"] for e in elements if "tick" in classes(e) and within(e)]
    if ticks[:1] != [want["first_tick"]]:
        problems.append("%s: time axis %r, expected from %r" % (name, ticks, want["first_tick"]))

    # The outputs table: each output with its real hash.
    tables = [e for e in elements if e["tag"] == "table" and "outputs" in classes(e) and within(e)]
    rows = [e for e in elements if e["tag"] == "tr" and tables and inside(e, tables[0])]
    cells = [[c["text"] for c in elements if c["tag"] == "td" and c["parent"] is r] for r in rows]
    cells = [c for c in cells if c]
    got = {c[0]: c[5] for c in cells}
    want_outputs = {path: xxh3(path) for path in want["outputs"]}
    if got != want_outputs:
        problems.append("%s: outputs %r, expected %r" % (name, got, want_outputs))


if __name__ == "__main__":
    sys.exit(main())
