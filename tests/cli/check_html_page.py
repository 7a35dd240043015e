#!/usr/bin/env python3
"""Checks what a browser made of a page of the HTML report.

check_html_page.py DOM NETLOG STDERR EXPECT: DOM is chromium's --dump-dom of the page, NETLOG its
--log-net-log, STDERR its log (--enable-logging=stderr), EXPECT "whole" (the driver's finished
page) or "interrupted" (the page a killed writer left). Prints what is wrong; exit status 1 then.
"""
import json
import re
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    """The elements of the page as (tag, attributes, text inside), in order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.open = []

    def handle_starttag(self, tag, attrs):
        element = {"tag": tag, "attrs": dict(attrs), "text": "", "parent": None}
        if self.open:
            element["parent"] = self.open[-1]
        self.elements.append(element)
        if tag not in ("br", "meta", "path", "img", "link", "input", "hr"):
            self.open.append(element)

    def handle_endtag(self, tag):
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i]["tag"] == tag:
                del self.open[i:]
                break

    def handle_data(self, data):
        for element in self.open:
            element["text"] += data


def classes(element):
    return element["attrs"].get("class", "").split()


def load(dom_path, netlog_path, stderr_path):
    """The page's elements, and what is wrong with how it loaded: a request it made, an element
    that refers to another file, a message on the console."""
    problems = []
    page = Page()
    page.feed(open(dom_path, encoding="utf-8").read())
    elements = page.elements

    # Nothing the page asked for over the network: its requests carry its origin (a file's is
    # "null"); the browser's own background requests carry none.
    log = json.load(open(netlog_path))
    names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    for event in log["events"]:
        params = event.get("params", {})
        if names.get(event["type"]) == "URL_REQUEST_START_JOB" and \
                params.get("initiator", "not an origin") != "not an origin":
            problems.append("the page fetched " + params.get("url", "?"))
    for element in elements:
        for attr in ("src", "href", "srcset", "data"):
            if attr in element["attrs"]:
                problems.append("an element refers to %s: %s" % (attr, element["attrs"][attr]))
    for line in open(stderr_path, encoding="utf-8", errors="replace"):
        if ":CONSOLE" in line:
            problems.append("console: " + line.strip())
    return elements, problems


def inside(element, ancestor):
    while element is not None:
        if element is ancestor:
            return True
        element = element["parent"]
    return False


def main():
    dom_path, netlog_path, stderr_path, expect = sys.argv[1:5]
    elements, problems = load(dom_path, netlog_path, stderr_path)

    sections = [e for e in elements if e["tag"] == "section" and "recording" in classes(e)]
    state = [e["text"] for e in elements if "state" in classes(e)]
    if expect == "whole":
        want_state, want_sections = "The run has ended.", 2
    else:
        want_state, want_sections = "The run is in progress: 1 of 2 tasks done.", 1
    if state != [want_state]:
        problems.append("state %r, expected %r" % (state, want_state))
    if len(sections) != want_sections:
        problems.append("%d recordings shown, expected %d" % (len(sections), want_sections))
    tasks = [e["parent"]["text"] for e in elements
             if e["tag"] == "th" and e["text"] == "Tasks" and e["parent"]]
    want_tasks = "Tasks1 converted, %d failed, 0 converted earlier" % (1 if expect == "whole" else 0)
    if tasks != [want_tasks]:
        problems.append("tasks %r, expected %r" % (tasks, want_tasks))

    first = sections[0] if sections else None
    h2 = [e["text"] for e in elements if e["tag"] == "h2" and inside(e, first)]
    if h2 != ['QMR03 <Gig> & "Friends"']:
        problems.append("the first recording is named %r" % h2)
    svg = [e for e in elements if e["tag"] == "svg" and inside(e, first)]
    if len(svg) != 1:
        problems.append("%d pictures in the first recording" % len(svg))
        return report(problems)
    width = float(svg[0]["attrs"]["viewbox"].split()[2])
    seconds = 10.0
    column = seconds / width

    # One lane per channel, labelled with its number and track name.
    labels = [(e["attrs"].get("data-channel"), e["text"]) for e in elements
              if e["tag"] == "div" and "lane" in classes(e) and inside(e, first)]
    want_labels = [("1", "1 Kick"), ("2", "2 Vox <Lead> & 'Co'"), ("3", "3 Spare"), ("4", "4 Late")]
    if labels != want_labels:
        problems.append("lane labels %r, expected %r" % (labels, want_labels))
    lanes = [e for e in elements if e["tag"] == "g" and "lane" in classes(e) and inside(e, svg[0])]
    if [g["attrs"].get("data-channel") for g in lanes] != ["1", "2", "3", "4"]:
        problems.append("lanes %r" % [g["attrs"].get("data-channel") for g in lanes])
        return report(problems)

    def paths(lane, cls):
        return [e["attrs"]["d"] for e in elements
                if e["tag"] == "path" and cls in classes(e) and inside(e, lane)]

    # The clip mark: channel 2 only, at 10:00:05.250 (5.25 s into the recording).
    clipped = [g["attrs"]["data-channel"] for g in lanes if "clipped" in classes(g)]
    if clipped != ["2"]:
        problems.append("clipped lanes %r, expected ['2']" % clipped)
    if lanes[1]["attrs"].get("data-first-clip") != "10:00:05.250":
        problems.append("first clip at %r" % lanes[1]["attrs"].get("data-first-clip"))
    marks = [float(x) for d in paths(lanes[1], "clip") for x in re.findall(r"M([\d.]+) ", d)]
    if len(marks) != 1 or abs(marks[0] * column - 5.25) > column:
        problems.append("clip marks at %r columns, expected one at %.1f" % (marks, 5.25 / column))

    # Shading: channel 3 silent throughout, channel 4 for its first half, 1 and 2 nowhere.
    silent = [g["attrs"]["data-channel"] for g in lanes if "silent" in classes(g)]
    if silent != ["3"]:
        problems.append("silent lanes %r, expected ['3']" % silent)

    def shaded(lane):
        runs = []
        for d in paths(lane, "silence"):
            runs += [(float(a), float(a) + float(n)) for a, n in re.findall(r"M([\d.]+) 0h([\d.]+)", d)]
        return runs

    if shaded(lanes[2]) != [(0.0, width)]:
        problems.append("channel 3 shaded %r, expected all of %g" % (shaded(lanes[2]), width))
    runs = shaded(lanes[3])
    if len(runs) != 1 or runs[0][0] != 0 or abs(runs[0][1] * column - 5.0) > column:
        problems.append("channel 4 shaded %r, expected its first 5 s" % runs)
    if shaded(lanes[0]) or shaded(lanes[1]):
        problems.append("channels 1 and 2 shaded")
    if paths(lanes[2], "peak"):
        problems.append("a silent lane has peaks")

    # The chain's second member begins 6 s in.
    members = [(e["attrs"].get("data-member"), e["attrs"]["d"]) for e in elements
               if e["tag"] == "path" and "member" in classes(e) and inside(e, svg[0])]
    if len(members) != 1 or members[0][0] != "QMR03_02.WAV":
        problems.append("member boundaries %r" % members)
    else:
        x = float(re.match(r"M([\d.]+) ", members[0][1]).group(1))
        if abs(x * column - 6.0) > column:
            problems.append("the member boundary at %g columns, expected %g" % (x, 6.0 / column))

    ticks = [[e["text"] for e in elements if "tick" in classes(e) and inside(e, s)]
             for s in sections]
    if ticks[0][:2] != ["10:00:00", "10:00:01"] or ticks[0][-1] != "10:00:10":
        problems.append("time of day axis %r" % ticks[0])
    if expect == "whole" and ticks[1][:2] != ["0:00", "0:01"]:
        problems.append("the second recording's axis %r, expected from 0:00" % ticks[1])
    return report(problems)


def report(problems):
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
