#!/usr/bin/env python3
"""Writes a recorder's WAV file with a bext time reference and iXML track names, from a few
words per channel, for the tests of the HTML report (and the README's picture of one).

make_card.py OUT --rate R --bits 16|24|32f --frames F [--start SECONDS]
             [--data-from BYTES] [--data-to BYTES] --channel NAME:KIND ...

Each --channel adds the next channel (the recorder's channel number is its position). KIND:
  noise:AMPLITUDE     pseudo-random samples of that peak fraction of full scale (0..1)
  song:A:B            noise of peak 0.5 from second A to second B of the stream, silence around
  clip:SECOND         quiet noise with three full-scale samples from SECOND on
  silent              digital silence throughout
F frames of a stream are made; the file holds its data bytes from --data-from to --data-to (all
of them by default), so that the members of one chain, each given its share, continue one
another, cut where the recorder cut them (inside a frame too). --start gives the bext time
reference in seconds since midnight of the file's first sample; without it, no bext chunk.
"""
import argparse
import struct
import sys


def noise(frame, channel, amplitude):
    """A pseudo-random value in [-amplitude, amplitude], fixed by the frame and the channel."""
    h = (frame * 2654435761 + channel * 40503 + 12345) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * 0x5BD1E995) & 0xFFFFFFFF
    h ^= h >> 15
    return (h / 4294967295.0 * 2.0 - 1.0) * amplitude


def sample_value(kind, frame, rate, channel):
    parts = kind.split(":")
    if parts[0] == "silent":
        return 0.0
    if parts[0] == "noise":
        a = float(parts[1])
        return noise(frame, channel, a)
    if parts[0] == "song":
        start, end = float(parts[1]), float(parts[2])
        t = frame / rate
        return noise(frame, channel, 0.5) if start <= t < end else 0.0
    if parts[0] == "clip":
        at = int(float(parts[1]) * rate)
        if at <= frame < at + 3:
            return 1.0
        return noise(frame, channel, 0.05)
    raise SystemExit("make_card.py: unknown kind " + kind)


def encode(value, bits):
    if bits == "32f":
        return struct.pack("<f", value)
    width = int(bits) // 8
    full = (1 << (int(bits) - 1)) - 1
    number = max(-full - 1, min(full, int(round(value * full))))
    return number.to_bytes(width, "little", signed=True)


def chunk(tag, body):
    data = tag + struct.pack("<I", len(body)) + body
    return data + (b"\0" if len(body) % 2 else b"")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--rate", type=int, default=48000)
    p.add_argument("--bits", default="24")
    p.add_argument("--frames", type=int, required=True)
    p.add_argument("--start", type=float)
    p.add_argument("--data-from", type=int, default=0)
    p.add_argument("--data-to", type=int)
    p.add_argument("--channel", action="append", default=[])
    a = p.parse_args()
    names = [c.split(":", 1)[0] for c in a.channel]
    kinds = [c.split(":", 1)[1] for c in a.channel]
    channels = len(kinds)
    is_float = a.bits == "32f"
    bits = 32 if is_float else int(a.bits)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 3 if is_float else 1, channels, a.rate, a.rate * block, block,
                      bits)
    audio = bytearray()
    first = a.data_from // block
    last = a.frames if a.data_to is None else -(-a.data_to // block)
    for frame in range(first, last):
        for c, kind in enumerate(kinds):
            audio += encode(sample_value(kind, frame, a.rate, c), a.bits)
    end = len(audio) if a.data_to is None else a.data_to - first * block
    audio = audio[a.data_from - first * block:end]
    body = b""
    if a.start is not None:
        bext = bytearray(602)
        bext[0:11] = b"make_card"
        struct.pack_into("<Q", bext, 338, int(round(a.start * a.rate)))
        body += chunk(b"bext", bytes(bext))
    body = chunk(b"fmt ", fmt) + body + chunk(b"data", bytes(audio))
    tracks = "".join("<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d"
                     "</INTERLEAVE_INDEX><NAME>%s</NAME></TRACK>" % (i + 1, i + 1, n)
                     for i, n in enumerate(names))
    ixml = ('<?xml version="1.0" encoding="UTF-8"?><BWFXML><TRACK_LIST><TRACK_COUNT>%d'
            "</TRACK_COUNT>%s</TRACK_LIST></BWFXML>" % (channels, tracks)).encode()
    body += chunk(b"iXML", ixml)
    with open(a.out, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WAVE" + body)
    return 0


if __name__ == "__main__":
    sys.exit(main())
