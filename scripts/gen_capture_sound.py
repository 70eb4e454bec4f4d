#!/usr/bin/env python3
"""Writes the capture sound: a soft two-note chime of 0.15 s, 16-bit mono WAV.

Made from sine waves at build time, so no recording and no licence of a
third party goes with the program. Usage: gen_capture_sound.py OUT.wav
"""
import math
import os
import struct
import sys
import wave

RATE = 44100


def chime():
    notes = [(0.000, 1046.5), (0.045, 1568.0)]  # C6 then G6
    length = int(RATE * 0.15)
    samples = []
    for i in range(length):
        t = i / RATE
        value = 0.0
        for start, freq in notes:
            if t >= start:
                u = t - start
                # A 3 ms rise avoids a click; the decay ends well inside the file.
                envelope = min(1.0, u / 0.003) * math.exp(-u * 38.0)
                value += math.sin(2 * math.pi * freq * u) * envelope
        samples.append(int(max(-1.0, min(1.0, value * 0.3)) * 32767))
    return samples


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_capture_sound.py OUT.wav")
    out = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in chime()))
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
