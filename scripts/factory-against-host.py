#!/usr/bin/env python3
"""Checks the factory sheet's loudness of every preset against the same preset played by the host.

Each factory preset is rendered with `zelvo-host render --preset` on its category's phrase (as a
MIDI file, 48 kHz, 6 s) and measured with the sheet's gated K-weighted loudness; the figure is
compared with the one `zelvo-factory-sheet` prints. Exits 1 when any preset differs by more than
--tolerance LU.

    scripts/factory-against-host.py [--build build] [--sheet-output FILE] [--tolerance 0.3] [NAME...]

--sheet-output reads the sheet's printed lines from a file (the output of `make factory-sheet`)
instead of running the sheet.
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

RATE = 48000

# How each category is played (tools/factorygen/Audition.cpp): (keys, start s, every s, length s).
LINES = {
    "Drums": [([60] * 8, 0.0, 0.25, 0.1)],
    "Bass": [([36, 36, 43, 41, 36, 39, 41, 48], 0.0, 0.25, 0.23)],
    "Lead": [([60, 62, 64, 67, 65, 64, 62, 72], 0.0, 0.3, 0.29)],
    "Pluck": [([60, 64, 67, 72, 67, 64, 62, 60], 0.0, 0.25, 0.21)],
    "Pad": [([k], 0.0, 0.0, 3.0) for k in (48, 52, 55, 59)],
    "Arpeggio": [([k], 0.0, 0.0, 3.0) for k in (48, 52, 55, 60)],
    "FX": [([60], 0.0, 0.0, 3.0)],
    "Keys": [([k], 0.0, 0.0, 1.0) for k in (60, 64, 67)] + [([72, 71, 67, 64], 1.0, 0.25, 0.24)],
}


def phrase_events(category):
    """(ms, status, key, velocity) in the audition's order: every line's on and off in turn."""
    events = []
    for keys, start, every, length in LINES.get(category, LINES["Keys"]):
        t = start
        for key in keys:
            events.append((round(t * 1000), 0x90, key, 100))
            events.append((round((t + length) * 1000), 0x80, key, 0))
            t += every
    # The audition sorts stably by time; a MIDI file keeps the same order.
    return sorted(events, key=lambda e: e[0])


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def write_midi(path, events):
    # 500 ticks a quarter note at 120 BPM: one tick a millisecond, 48 frames at 48 kHz.
    track = bytearray(b"\x00\xFF\x51\x03" + (500000).to_bytes(3, "big"))
    now = 0
    for ms, status, key, velocity in events:
        track += varlen(ms - now) + bytes([status, key, velocity])
        now = ms
    track += b"\x00\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 500))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[1] != 2 or fmt[5] != 32:
        raise ValueError(path + ": not a stereo 32-bit float WAV file")
    values = struct.unpack("<%df" % (len(samples) // 4), samples)
    return values[0::2], values[1::2]


def biquad(b0, b1, b2, a1, a2, xs):
    z1 = z2 = 0.0
    out = []
    for x in xs:
        y = b0 * x + z1
        z1 = b1 * x - a1 * y + z2
        z2 = b2 * x - a2 * y
        out.append(y)
    return out


def k_weighted(xs, rate=RATE):
    f0, gain, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10.0 ** (gain / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf = ((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    cut = (1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    return biquad(*cut, biquad(*shelf, xs))


def loudness(left, right, rate=RATE):
    block = round(0.4 * rate)
    hop = block // 4
    wl, wr = k_weighted(left), k_weighted(right)
    hops = [sum(x * x for x in wl[i:i + hop]) + sum(x * x for x in wr[i:i + hop])
            for i in range(0, len(wl) - hop + 1, hop)]
    blocks = [(hops[h - 3] + hops[h - 2] + hops[h - 1] + hops[h]) / (4.0 * hop) for h in range(3, len(hops))]

    def lufs(z):
        return -0.691 + 10.0 * math.log10(z) if z > 0 else -200.0

    def gated_mean(gate):
        kept = [z for z in blocks if lufs(z) > gate]
        return sum(kept) / len(kept) if kept else 0.0

    ungated = gated_mean(-70.0)
    if ungated <= 0:
        return -200.0
    return lufs(gated_mean(lufs(ungated) - 10.0))


def sheet_figures(lines):
    figures = {}
    for line in lines:
        parts = line.split("|")[0].split()
        if len(parts) < 3 or parts[0] not in LINES:
            continue
        try:
            # category, name (may hold spaces), then the loudness.
            loud_at = next(i for i in range(2, len(parts)) if _is_number(parts[i]))
        except StopIteration:
            continue
        figures[" ".join(parts[1:loud_at])] = (parts[0], float(parts[loud_at]))
    return figures


def _is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--sheet-output")
    ap.add_argument("--tolerance", type=float, default=0.3)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    presets = os.path.join(args.build, "Zelvo-1.5.bundle", "Contents", "Factory Presets")
    host = os.path.join(args.build, "host", "zelvo-host")
    with tempfile.TemporaryDirectory() as tmp:
        if args.sheet_output:
            with open(args.sheet_output) as f:
                lines = f.read().splitlines()
        else:
            sheet = os.path.join(args.build, "tools", "factorygen", "zelvo-factory-sheet")
            run = subprocess.run([sheet, presets, os.path.join(tmp, "sheet.png")] + args.names,
                                 capture_output=True, text=True, check=True)
            lines = run.stdout.splitlines()
        figures = sheet_figures(lines)
        if not figures:
            sys.exit("no preset lines in the sheet's output")
        worst, failed = 0.0, []
        for name in sorted(figures, key=lambda n: (figures[n][0], n)):
            if args.names and name not in args.names:
                continue
            category, sheet_lufs = figures[name]
            midi = os.path.join(tmp, category + ".mid")
            if not os.path.exists(midi):
                write_midi(midi, phrase_events(category))
            wav = os.path.join(tmp, "out.wav")
            subprocess.run([host, "render", "--preset", os.path.join(presets, category, name + ".zvp2"), "--midi", midi,
                            "--rate", str(RATE), "--seconds", "6", "-o", wav], capture_output=True, check=True)
            played = loudness(*read_wav(wav))
            difference = played - sheet_lufs
            worst = max(worst, abs(difference))
            mark = "" if abs(difference) <= args.tolerance else "  <-- outside %.1f LU" % args.tolerance
            if mark:
                failed.append(name)
            print("%-9s %-16s sheet %6.1f  host %6.1f  %+5.2f LU%s" % (category, name, sheet_lufs, played, difference, mark),
                  flush=True)
        print("largest difference %.2f LU; %d outside %.1f LU" % (worst, len(failed), args.tolerance))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
