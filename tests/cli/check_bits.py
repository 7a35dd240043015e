#!/usr/bin/env python3
"""Inputs and references for --bits, computed here independently of the program.
  check_bits.py write CASE PATH         writes the input of CASE
  check_bits.py expect CASE BITS OUT... checks each output (mono, in order) against the reference
                                        and prints the counts: "rounded clipped nan" per output
  check_bits.py dither CASE BITS OUT... the dither's bound: |out - exact| <= 1.5 LSB (one LSB of
                                        rounding, and the noise's mean-free excess is below 1)
Exit status 1 with the first difference on standard error."""
import math
import struct
import sys

RATE = 48000


def wav(path, tag, bits, frames):
    """frames: a list of tuples of samples (ints or floats) as the format holds them."""
    channels = len(frames[0])
    size = bits // 8
    code = {2: 'h', 4: 'i'}.get(size)
    data = bytearray()
    for frame in frames:
        for x in frame:
            if tag == 3:
                data += struct.pack('<f', x)
            elif size == 3:
                data += struct.pack('<i', x)[:3]
            else:
                data += struct.pack('<' + code, x)
    align = channels * size
    fmt = struct.pack('<HHIIHH', tag, channels, RATE, RATE * align, align, bits)
    if tag == 3:
        chunks = b'fmt ' + struct.pack('<I', 18) + fmt + bytes(2) + b'fact' + struct.pack(
            '<II', 4, len(frames))
    else:
        chunks = b'fmt ' + struct.pack('<I', 16) + fmt
    # A bext chunk with one line of coding history: the outputs keep it and add theirs.
    history = b'A=PCM,F=48000,W=32,M=stereo,T=console\r\n'
    bext = bytes(602) + history
    body = b'WAVE' + b'bext' + struct.pack('<I', len(bext)) + bext + bytes(len(bext) % 2) + chunks + b'data' + struct.pack(
        '<I', len(data)) + bytes(data) + (b'\0' if len(data) % 2 else b'')
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def case_frames(name):
    """(format tag, bits, frames) of each case."""
    if name == 'int32-24bit':  # a 24-bit converter in 32-bit samples: low bytes all zero
        return 1, 32, [((i * 7919 % 65536 - 32768) * 256 * 256, (-i * 131) * 256) for i in range(3000)]
    if name == 'int32-one':  # one sample with a non-zero low byte, a tie to even among others
        frames = [((i - 1500) * 256, (i * 3) * 256) for i in range(3000)]
        frames[1234] = (frames[1234][0] + 0x80, frames[1234][1])  # exactly half: ties to even
        return 1, 32, frames
    if name == 'float':  # overs, NaN, -0.0, exactly +-1.0, values between the steps
        special = [0.0, -0.0, 1.0, -1.0, 1.5, -1.5, float('nan'), 0.5, -0.5, 1e-9, -3.0,
                   float('inf'), float('-inf'), 0.999999, 2.0 ** -23, 2.0 ** -16, 3 * 2.0 ** -17]
        frames = [(x, -x) for x in special]
        frames += [(math.sin(i / 7.0) * 0.9, math.cos(i / 5.0) * 1.2) for i in range(3000)]
        return 3, 32, [tuple(as_float32(x) for x in frame) for frame in frames]
    if name == 'int16':  # widening: exact
        return 1, 16, [((i * 37) % 65536 - 32768, -((i * 11) % 32768)) for i in range(3000)]
    if name == 'int24':
        return 1, 24, [((i * 5557) % (1 << 24) - (1 << 23), (i * 3) % 4096 - 2048) for i in range(3000)]
    raise SystemExit('no case ' + name)


def as_float32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def reference(value, tag, bits_in, target):
    """(output value, 'exact'|'rounded'|'clipped'|'nan') for one input sample."""
    if target == 'float':
        x = value if tag == 3 else value / 2.0 ** (bits_in - 1)
        y = as_float32(x)
        return y, 'exact' if y == x else 'rounded'
    bits = int(target)
    high, low = 2 ** (bits - 1) - 1, -2 ** (bits - 1)
    if tag == 3:
        if value != value:
            return 0, 'nan'
        scaled = value * 2.0 ** (bits - 1)
        if math.isinf(scaled):
            return (high if scaled > 0 else low), 'clipped'
        r = round(scaled)  # Python rounds ties to even
        if r > high or r < low:
            return (high if r > high else low), 'clipped'
        return r, 'exact' if r == scaled else 'rounded'
    shift = bits_in - bits
    if shift <= 0:
        return value << -shift, 'exact'
    q, rest = divmod(value, 1 << shift)
    half = 1 << (shift - 1)
    if rest > half or (rest == half and q % 2 == 1):
        q += 1
    if q > high:
        return high, 'clipped'
    return q, 'exact' if rest == 0 else 'rounded'


def read_output(path):
    """(format tag, bits, channels, samples) of a WAV file, and its bext coding history."""
    data = open(path, 'rb').read()
    at, tag, bits, channels, samples, history = 12, 0, 0, 0, [], b''
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if cid == b'fmt ':
            tag, channels, _, _, _, bits = struct.unpack('<HHIIHH', body[:16])
        elif cid == b'bext':
            history = body[602:].split(b'\0')[0]
        elif cid == b'data':
            size_b = bits // 8
            for i in range(0, len(body) - len(body) % size_b, size_b):
                piece = body[i:i + size_b]
                if tag == 3:
                    samples.append(struct.unpack('<f', piece)[0])
                else:
                    samples.append(int.from_bytes(piece, 'little', signed=True))
        at += 8 + size + size % 2
    return tag, bits, channels, samples, history


def main():
    mode, name = sys.argv[1], sys.argv[2]
    tag, bits_in, frames = case_frames(name)
    if mode == 'write':
        wav(sys.argv[3], tag, bits_in, frames)
        return 0
    target, outputs = sys.argv[3], sys.argv[4:]
    counts = []
    for c, path in enumerate(outputs):
        out_tag, out_bits, channels, samples, history = read_output(path)
        want_tag, want_bits = (3, 32) if target == 'float' else (1, int(target))
        if (out_tag, out_bits, channels) != (want_tag, want_bits, 1):
            print('%s: format %d, %d bits, %d channels' % (path, out_tag, out_bits, channels),
                  file=sys.stderr)
            return 1
        if b'A=PCM,F=48000,W=32,M=stereo,T=console\r\n' not in history or b'T=tolvane-cli' not in history:
            print('%s: coding history %r' % (path, history), file=sys.stderr)
            return 1
        if len(samples) != len(frames):
            print('%s: %d samples, not %d' % (path, len(samples), len(frames)), file=sys.stderr)
            return 1
        tally = {'exact': 0, 'rounded': 0, 'clipped': 0, 'nan': 0}
        for i, frame in enumerate(frames):
            want, what = reference(frame[c], tag, bits_in, target)
            tally[what] += 1
            got = samples[i]
            if mode == 'expect':
                same = got == want or (math.isnan(want) and math.isnan(got)) if isinstance(
                    want, float) else got == want
                # -0.0 in: 0 out (an integer has no sign of zero); a float keeps it.
                if isinstance(want, float) and want == 0 and math.copysign(1, want) != math.copysign(1, got):
                    same = False
                if not same:
                    print('%s: sample %d is %r, not %r (from %r)' % (path, i, got, want, frame[c]),
                          file=sys.stderr)
                    return 1
            elif what in ('rounded', 'exact'):
                exact = frame[c] * 2.0 ** (int(target) - 1) if tag == 3 else frame[c] / 2.0 ** (
                    bits_in - int(target))
                if abs(got - exact) > 1.5 or (what == 'exact' and got != want):
                    print('%s: sample %d is %r, %r exact' % (path, i, got, exact), file=sys.stderr)
                    return 1
        counts.append((tally['rounded'], tally['clipped'] + tally['nan'], tally['nan']))
    print(' | '.join('%d %d %d' % c for c in counts))
    # The done line's words as the reference's counts give them.
    depth = '32-bit float' if target == 'float' else target + '-bit'
    rounded = sum(c[0] for c in counts)
    if rounded == 0 and all(c[1] == 0 for c in counts):
        print(depth + ', lossless.')
        return 0
    words = depth + ': ' + ('%s sample%s rounded.' % (format(rounded, ','), '' if rounded == 1 else 's')
                            if rounded else 'none rounded.')
    for path, c in zip(outputs, counts):
        if c[1]:
            words += ' %s: %s sample%s clipped' % (path, format(c[1], ','), '' if c[1] == 1 else 's')
            words += ' (%s NaN written as 0).' % format(c[2], ',') if c[2] else '.'
    print(words)
    return 0


sys.exit(main())
