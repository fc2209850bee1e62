#!/usr/bin/env python3
"""Writes the terminal's default alarm sound: a two-note chime, 16-bit mono PCM.

Usage: alarm-wav.py OUTPUT.wav
The sound is made here from sine waves; nothing is read from elsewhere.
"""
import math
import struct
import sys
import wave

RATE = 22050


def note(frequency, seconds, volume):
    """A struck note: a fundamental with a softer octave, dying away."""
    n = int(RATE * seconds)
    attack = int(RATE * 0.005)
    release = int(RATE * 0.02)
    for i in range(n):
        t = i / RATE
        envelope = min(1.0, i / attack, (n - i) / release) * math.exp(-4.0 * t)
        yield volume * envelope * (math.sin(2 * math.pi * frequency * t)
                                   + 0.3 * math.sin(4 * math.pi * frequency * t)) / 1.3


def chime():
    samples = []
    for _ in range(2):
        samples += note(1318.5, 0.25, 0.6)  # E6
        samples += note(1046.5, 0.45, 0.6)  # C6
        samples += [0.0] * int(RATE * 0.1)
    return samples


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in chime())
    with wave.open(sys.argv[1], "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
