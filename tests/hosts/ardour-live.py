#!/usr/bin/env python3
"""Checks of the export that ardour-live.sh leaves in WORK_DIR/export: live.wav
with the dry reference track, the Gramolux track in the normal mode and the one
in Low Latency on its three channels, and the run's log, live.log.

  latency WORK_DIR   Ardour reports the plug-in's latency in the normal mode and
                     none in Low Latency, and in both modes the plug-in's track
                     is the dry track sample for sample wherever no note plays:
                     Ardour's compensation and the plug-in's delay cancel exactly.
  heard WORK_DIR     the notes reached the plug-ins: somewhere each Gramolux track
                     differs from the dry one (what the renderer retries on)
  notes WORK_DIR     each D3 note of the MIDI region fires a tape stop on its own
                     sample: the output leaves the dry signal at the note, slows
                     to a standstill over the speed time (or goes back to dry
                     at a note-off), and is the dry signal everywhere else.
"""
import math
import os
import re
import struct
import sys

RATE = 48000
# the notes of ardour/live.lua: start and length in beats at 120 BPM
BEAT = RATE // 2
NOTES = [(1, 1), (3, 1), (5, 0.5)]
GESTURE = BEAT  # "1/4", the default speed time
TAPE_STOP_FADE = RATE // 100  # a tape stop, and a released one, fades back to dry over 10 ms
TOLERANCE = RATE // 500  # 2 ms
MODES = ("Normal", "Low")  # the tracks, on channels 1 and 2 after the dry one


def read_float_wav(path):
    """The channels of a 32-bit float WAV, as lists."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path} is not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, at + 8)
        elif chunk == b"data":
            samples = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path} has no format or no data")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (3, 0xFFFE) or bits != 32 or rate != RATE:
        sys.exit(f"{path}: expected 32-bit float at {RATE} Hz, got format {tag}, {bits} bits, {rate} Hz")
    values = struct.unpack(f"<{len(samples) // 4}f", samples)
    return [values[c::channels] for c in range(channels)]


def reported_latency(work, mode):
    match = re.search(rf"^INFO latency {mode} (\d+)$", open(os.path.join(work, "export", "live.log")).read(), re.M)
    if match is None:
        sys.exit(f"Ardour's latency of the {mode} track is not in the log")
    return int(match.group(1))


def read_export(work):
    """The dry track, and the plug-in's track in each mode."""
    channels = read_float_wav(os.path.join(work, "export", "live.wav"))
    if len(channels) != 1 + len(MODES):
        sys.exit(f"the export has {len(channels)} channels, not {1 + len(MODES)}")
    return channels[0], dict(zip(MODES, channels[1:]))


def differing_runs(dry, out, join=RATE // 50):
    """(first, last) sample of each stretch where the two sides differ; gaps shorter than join are bridged."""
    runs = []
    for n, (a, b) in enumerate(zip(dry, out)):
        if a != b:
            if runs and n - runs[-1][1] <= join:
                runs[-1][1] = n
            else:
                runs.append([n, n])
    return runs


def slope_rms(x, start, end):
    """RMS of the sample-to-sample steps: it falls with the playback speed."""
    return math.sqrt(sum((x[n] - x[n - 1]) ** 2 for n in range(start + 1, end)) / max(1, end - start - 1))


class Checks:
    def __init__(self):
        self.ok = True

    def check(self, condition, message):
        print(("PASS " if condition else "FAIL ") + message)
        self.ok = self.ok and condition
        return condition


def expected_stops():
    """(start, last differing sample at the latest) of each note's tape stop."""
    stops = []
    for beat, length in NOTES:
        start, held = int(beat * BEAT), int(length * BEAT)
        # a note held to the gesture's end ends with the gesture; one let go fades out after its note-off
        stops.append((start, start + GESTURE if held >= GESTURE else start + held + TAPE_STOP_FADE))
    return stops


def check_latency(work):
    checks = Checks()
    normal, low = (reported_latency(work, mode) for mode in MODES)
    print(f"INFO Ardour reports the plug-in's latency as {normal} samples in the normal mode, {low} in Low Latency")
    checks.check(normal > 0, "the normal mode reports a latency")
    checks.check(low == 0, "Low Latency reports none")
    dry, outputs = read_export(work)
    level = math.sqrt(sum(v * v for v in dry) / len(dry))
    checks.check(level > 0.01, f"the dry track plays (rms {level:.3f})")
    for mode, out in outputs.items():
        # everything outside the notes' gestures must be the dry track, from the first sample on
        stops = expected_stops()
        stray = [n for n in range(len(dry))
                 if dry[n] != out[n] and not any(start <= n <= end + TOLERANCE for start, end in stops)]
        checks.check(not stray, f"{mode}: outside the tape stops the plug-in's track is the dry track sample for sample"
                     + (f" ({len(stray)} samples differ, the first at {stray[0]})" if stray else ""))
    return checks.ok


def check_notes(work):
    checks = Checks()
    dry, outputs = read_export(work)
    for mode, out in outputs.items():
        runs = differing_runs(dry, out)
        print(f"INFO {mode}: the output leaves the dry signal at " + ", ".join(f"{a}..{b}" for a, b in runs))
        stops = expected_stops()
        if not checks.check(len(runs) == len(stops), f"{mode}: one tape stop per note ({len(runs)} found)"):
            continue
        for (start, end), (first, last), (_, length) in zip(stops, runs, NOTES):
            # the gesture's first sample is still the dry one (its fade-in starts at 0)
            checks.check(start <= first <= start + TOLERANCE,
                         f"{mode}: the stop at beat {start / BEAT:g} starts on its note (sample {first}, note at {start})")
            checks.check(end - TAPE_STOP_FADE - TOLERANCE <= last <= end,
                         f"{mode}: it ends by sample {end} (last differing sample {last})")
            # the playback slows to a standstill: steps as large as the dry signal's at the start,
            # a small share of them near the end of a whole gesture
            begin_ratio = slope_rms(out, start + 10, start + GESTURE // 10) / slope_rms(dry, start + 10, start + GESTURE // 10)
            checks.check(begin_ratio > 0.6, f"{mode}: it starts at full speed (step ratio {begin_ratio:.2f})")
            if length * BEAT >= GESTURE:
                late = (start + GESTURE * 3 // 4, start + GESTURE * 19 // 20)
                end_ratio = slope_rms(out, *late) / slope_rms(dry, *late)
                checks.check(end_ratio < 0.3, f"{mode}: it slows to a standstill (step ratio {end_ratio:.2f} at the end)")
    return checks.ok


def notes_heard(work):
    dry, outputs = read_export(work)
    return all(any(a != b for a, b in zip(dry, out)) for out in outputs.values())


if __name__ == "__main__":
    commands = {"heard": notes_heard, "latency": check_latency, "notes": check_notes}
    if len(sys.argv) != 3 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    sys.exit(0 if commands[sys.argv[1]](sys.argv[2]) else 1)
