#!/usr/bin/env python3
"""Small WAV helper for the renderer's command-line test, independent of the renderer's code.

  wav_tool.py sine OUT AMPLITUDE HZ SECONDS [HEADER_RATE]
                                              writes a stereo 48 kHz 32-bit float sine; HEADER_RATE
                                              puts another rate (even 0) in the header
  wav_tool.py info FILE                       prints: format bits channels rate frames peak
  wav_tool.py dither FLOAT_FILE INT16_FILE    prints mean, variance and largest size of the
                                              16-bit file's error against the float file, in LSB
  wav_tool.py notes OUT TICK:NOTE:ON ...      a one-track MIDI file at 480 ticks a beat (120 BPM when
                                              played), ON 1 for a note-on, 0 for a note-off, channel 1
"""
import math
import struct
import sys


def write_float_wav(path, channels, rate, frames):
    data = b"".join(struct.pack("<" + "f" * channels, *frame) for frame in frames)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, (rate * channels * 4) & 0xFFFFFFFF, channels * 4, 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """Returns (format, bits, channels, rate, samples as floats, interleaved)."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE", "not a WAV file"
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        name, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if name == b"fmt ":
            fmt = body
        elif name == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]  # the sub-format GUID starts with the plain tag
    width = bits // 8
    count = len(data) // width
    if tag == 3:
        samples = list(struct.unpack("<%df" % count, data[:count * 4]))
    elif bits == 16:
        samples = [v / 32768.0 for v in struct.unpack("<%dh" % count, data[:count * 2])]
    elif bits == 24:
        samples = [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, count * 3, 3)]
    else:
        raise SystemExit("unsupported WAV: format %d, %d bits" % (tag, bits))
    return tag, bits, channels, rate, samples


def main():
    command = sys.argv[1]
    if command == "sine":
        path, amplitude, hz, seconds = sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        rate = 48000
        frames = []
        for n in range(int(seconds * rate)):
            value = amplitude * math.sin(2.0 * math.pi * hz * n / rate)
            frames.append((value, value))
        write_float_wav(path, 2, int(sys.argv[6]) if len(sys.argv) > 6 else rate, frames)
    elif command == "info":
        tag, bits, channels, rate, samples = read_wav(sys.argv[2])
        finite = [abs(s) for s in samples if math.isfinite(s)]
        print(tag, bits, channels, rate, len(samples) // channels, "%.6f" % max(finite, default=0.0))
    elif command == "dither":
        reference = read_wav(sys.argv[2])[4]
        _, bits, _, _, dithered = read_wav(sys.argv[3])
        assert bits == 16 and len(reference) == len(dithered), "files do not match"
        errors = [round(d * 32768.0) - r * 32768.0 for r, d in zip(reference, dithered)]
        mean = sum(errors) / len(errors)
        variance = sum((e - mean) ** 2 for e in errors) / len(errors)
        print("%.4f %.4f %.4f" % (mean, variance, max(abs(e) for e in errors)))
    elif command == "notes":
        events, last = b"", 0
        for spec in sorted((tuple(int(v) for v in e.split(":")) for e in sys.argv[3:]), key=lambda e: e[0]):
            tick, note, on = spec
            delta, last = tick - last, tick
            vlq = [delta & 0x7F]
            while delta > 0x7F:
                delta >>= 7
                vlq.insert(0, (delta & 0x7F) | 0x80)
            events += bytes(vlq) + bytes([0x90 if on else 0x80, note, 100 if on else 0])
        events += b"\x00\xff\x2f\x00"
        with open(sys.argv[2], "wb") as out:
            out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
            out.write(b"MTrk" + struct.pack(">I", len(events)) + events)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
