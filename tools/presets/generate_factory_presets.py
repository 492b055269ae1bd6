#!/usr/bin/env python3
"""Generates the factory preset library of Gramolux.

Reads library.txt (number|name|built-in) and writes into resources/embedded/:
  presets.json   - all entries, in library order
  NNN_<name>.grlx - one flat preset document per built-in entry

Every value follows from the preset's name (note values, mode, pitch, named
effects) or from a random generator seeded with the preset number, so running
the script again reproduces the committed files byte for byte: after a run over
resources/embedded/, `git status` shows no change unless the script or
library.txt changed.

Audibility: every effect a name promises must be heard. With the effect at its
neutral setting the preset must sound clearly different: on a drum-like pink-noise
loop at mix level the difference lies at most 20 dB below the output
(tests/presets/FactoryPresetFilesTest.cpp measures it). The amounts below aim at
AUDIBLE_DESIGN_DB, which leaves a few dB of room. A low-pass and a high-pass in one
preset keep at least two octaves between them.

Level: the trims are gains around each FX stage. Each stage's output trim
undoes, roughly, the level change of its effect on a broadband signal at about
-18 dBFS RMS (pink noise or a drum loop), so that picking a preset does not
make the track jump in level. The pitch trims also absorb the turntable's own
+3 dB soft-clip drive on gesture audio. tests/FactoryPresetLevelTest.cpp
measures every preset through the whole plug-in.

Usage: tools/presets/generate_factory_presets.py [output folder]
"""

import json
import math
import os
import random
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "embedded"))

EM_DASH = "\u2014"

# note names as they appear in preset names -> step of speedBPM/refreshBPM
NOTE_STEPS = {
    "1/64T": 0, "1/64": 1, "1/64D": 2,
    "1/32T": 3, "1/32": 4, "1/32D": 5,
    "1/16T": 6, "1/16": 7, "1/16D": 8,
    "1/8T": 9, "1/8": 10, "1/8D": 11,
    "1/4T": 12, "1/4": 13, "1/4D": 14,
    "1/2T": 15, "1/2": 16, "1/2D": 17,
    "1 Bar": 18, "2 Bars": 19,
}

# length of each step in quarter-note beats
NOTE_BEATS = [1 / 24, 1 / 16, 3 / 32, 1 / 12, 1 / 8, 3 / 16, 1 / 6, 1 / 4, 3 / 8, 1 / 3,
              1 / 2, 3 / 4, 2 / 3, 1, 3 / 2, 4 / 3, 2, 3, 4, 8]

MODES = {"Scratch": 0, "Tape Stop": 1, "Tape Start": 2}

EFFECTS = ["Distorted", "Crushed", "Degraded", "Lo-Pass", "Hi-Pass", "Compressed", "Limited"]

# root attributes of a factory file, in file order
ATTRIBUTE_ORDER = [
    "on", "speedBPM", "refreshBPM", "speedSyncOn", "refreshSyncOn", "speedFree", "refreshFree", "mode",
    "depth", "shape", "offset", "input", "mix", "output", "pitchAmt", "pitchInput", "pitchOutput",
    "distortGain", "distortInput", "distortOutput", "bitcrushBits", "bitcrushInput", "bitcrushOutput",
    "degradePercent", "degradeInput", "degradeOutput", "loPassFreq", "loPassInput", "loPassOutput",
    "hiPassFreq", "hiPassInput", "hiPassOutput", "compThresh", "compInput", "compOutput",
    "limitThresh", "limitInput", "limitOutput",
]

# Preset 001 is the reference preset of the library; its values are fixed.
PRESET_001 = {
    "on": 1, "speedBPM": 13, "refreshBPM": 14, "speedSyncOn": 1, "refreshSyncOn": 1,
    "speedFree": 500.0, "refreshFree": 2000.0, "mode": 0, "depth": 9.43, "shape": 65.9, "offset": -5.83,
    "input": 0.0, "mix": 100.0, "output": 0.0, "pitchAmt": 0.0, "pitchInput": -2.16, "pitchOutput": -1.9,
    "distortGain": 0.0, "distortInput": -0.22, "distortOutput": 2.25, "bitcrushBits": 55.74,
    "bitcrushInput": -2.55, "bitcrushOutput": 1.85, "degradePercent": 0.0, "degradeInput": 2.14,
    "degradeOutput": -2.41, "loPassFreq": 7417.3, "loPassInput": 0.91, "loPassOutput": 0.24,
    "hiPassFreq": 20.0, "hiPassInput": -2.91, "hiPassOutput": -2.44, "compThresh": -32.53,
    "compInput": 1.52, "compOutput": -1.58, "limitThresh": 0.0, "limitInput": -0.56, "limitOutput": -0.11,
}

# the broadband reference the trims are balanced for: level, and the band a pink
# spectrum spreads its energy over evenly per octave
REFERENCE_RMS_DB = -18.0
REFERENCE_PEAK_ENVELOPE_DB = -9.0
BAND_LOW_HZ, BAND_HIGH_HZ = 20.0, 20000.0
TURNTABLE_DRIVE_DB = 3.0  # tanh(1.41 x) on gesture audio: +3 dB for signals well below clipping

# what the amounts aim at: an effect's contribution this far below the output
# (the library test allows no less than -20 dB)
AUDIBLE_DESIGN_DB = -15.0
# the crusher's audible range: below it the steps vanish under a mix-level signal,
# above it the signal falls apart into a few levels
CRUSH_LOWEST, CRUSH_HIGHEST, CRUSH_SPAN = 74.0, 88.0, 6.0
# a low-pass after the crusher keeps its noise only below the cut-off; a crushed
# preset's low-pass stays high enough that the crush is still heard through it
CRUSHED_LOWEST_LO_PASS_HZ = 2500.0
# the rate the crush noise spreads over (white up to half of it)
DESIGN_SAMPLE_RATE = 48000.0
# low-pass and high-pass together leave at least two octaves of band
LO_HI_PASS_MIN_RATIO = 4.0


def parse_name(name):
    """Splits a library name into speed step, refresh step, mode, pitch and effects."""
    m = re.match(r"^(1/\d+[TD]?|1 Bar|2 Bars) (?:> (1/\d+[TD]?|1 Bar|2 Bars)|(Loop)) (Scratch|Tape Stop|Tape Start)"
                 r"(?: Pitched ([+-]\d+)st)?((?: (?:%s))*)$" % "|".join(re.escape(e) for e in EFFECTS), name)
    if not m:
        raise ValueError("unparsable preset name: " + name)
    speed = NOTE_STEPS[m.group(1)]
    refresh = speed if m.group(3) else NOTE_STEPS[m.group(2)]
    return {
        "speed": speed,
        "refresh": refresh,
        "mode": MODES[m.group(4)],
        "pitch": int(m.group(5)) if m.group(5) else None,
        "effects": m.group(6).split(),
    }


def file_name(number, name):
    return "%s_%s.grlx" % (number, re.sub(r"[ />+]", "_", name))


def octave_share(low_hz, high_hz):
    """Share of a pink spectrum's energy between two frequencies."""
    low_hz, high_hz = max(low_hz, BAND_LOW_HZ), min(high_hz, BAND_HIGH_HZ)
    return max(1e-3, math.log(high_hz / low_hz) / math.log(BAND_HIGH_HZ / BAND_LOW_HZ))


def db(x):
    return 20.0 * math.log10(x)


class Trims:
    """Draws an input trim and the output trim that restores the stage's level."""

    def __init__(self, rng):
        self.rng = rng

    def pair(self, spread, level_change_db=0.0):
        into = self.rng.uniform(-spread, spread)
        # output trim: undo the input trim and the effect's own level change, plus
        # a little variation so the presets do not all sit at exactly 0 dB
        out = -into - level_change_db + self.rng.uniform(-0.4, 0.4)
        return round(into, 2), round(out, 2)


def generate_values(number, parsed):
    rng = random.Random(int(number) * 7919)
    trims = Trims(rng)
    effects = parsed["effects"]
    v = {
        "on": 1,
        "speedBPM": parsed["speed"],
        "refreshBPM": parsed["refresh"],
        "speedSyncOn": 1,
        "refreshSyncOn": 1,
        "speedFree": 500.0,
        "refreshFree": 2000.0,
        "mode": parsed["mode"],
        "depth": round(rng.uniform(15.0, 90.0), 2),
        "shape": round(rng.uniform(20.0, 80.0), 2),
        # the scratch turning point stays near the middle; the tape modes ignore it
        "offset": round(rng.uniform(-25.0, 25.0), 2),
        "input": 0.0,
        "mix": 100.0,
        "output": 0.0,
    }

    # share of the time the turntable plays gestures rather than dry audio
    speed_beats = NOTE_BEATS[parsed["speed"]]
    refresh_beats = NOTE_BEATS[parsed["refresh"]]
    gesture_share = min(1.0, speed_beats / refresh_beats)
    turntable_change_db = 10.0 * math.log10(1.0 + gesture_share * (10 ** (TURNTABLE_DRIVE_DB / 10.0) - 1.0))

    v["pitchAmt"] = float(parsed["pitch"]) if parsed["pitch"] is not None else 0.0
    v["pitchInput"], v["pitchOutput"] = trims.pair(1.5, turntable_change_db)

    level_db = REFERENCE_PEAK_ENVELOPE_DB  # the peak envelope reaching the dynamics stages

    if "Distorted" in effects:
        gain = round(rng.uniform(14.0, 30.0), 2)
        # the drive tanh sees, input trim included: below about 4 the peaks of a
        # mix-level signal round off too gently to be heard; above about 4.8 the output
        # trim would have to take back more than 11.5 dB. The input trim makes up the
        # difference from the knob.
        drive = rng.uniform(4.0, 4.8)
        into = round(db(drive / (1.0 + 19.0 * gain / 100.0)), 2)
        drive = (1.0 + 19.0 * gain / 100.0) * 10 ** (into / 20.0)
        # tanh(drive x) on a signal at the reference RMS, the input trim included:
        # measured as RMS gain of tanh on Gaussian noise, close to the drive for small
        # drives and falling off as it clips
        sigma = 10 ** (REFERENCE_RMS_DB / 20.0)
        change = db(gaussian_tanh_rms(drive, sigma) / sigma)
        v["distortGain"] = gain
        v["distortInput"] = into
        v["distortOutput"] = round(-change + rng.uniform(-0.4, 0.4), 2)
    else:
        v["distortGain"] = 0.0
        v["distortInput"], v["distortOutput"] = trims.pair(1.5)

    if "Crushed" in effects:
        # where the amount sits in its audible range; the range itself depends on
        # the low-pass drawn below
        crush_position = rng.random()
        v["bitcrushInput"], v["bitcrushOutput"] = trims.pair(2.0)
    else:
        v["bitcrushBits"] = 0.0
        v["bitcrushInput"], v["bitcrushOutput"] = trims.pair(1.5)

    if "Degraded" in effects:
        v["degradePercent"] = round(rng.uniform(35.0, 85.0), 2)
        v["degradeInput"], v["degradeOutput"] = trims.pair(1.5)
    else:
        v["degradePercent"] = 0.0
        v["degradeInput"], v["degradeOutput"] = trims.pair(1.5)

    if "Lo-Pass" in effects:
        lowest_hz = CRUSHED_LOWEST_LO_PASS_HZ if "Crushed" in effects else 900.0
        freq = round(math.exp(rng.uniform(math.log(lowest_hz), math.log(7000.0))), 1)
        v["loPassFreq"] = freq
        v["loPassInput"], v["loPassOutput"] = trims.pair(1.0, 10.0 * math.log10(octave_share(BAND_LOW_HZ, freq)))
    else:
        v["loPassFreq"] = 20000.0
        v["loPassInput"], v["loPassOutput"] = trims.pair(1.5)

    if "Hi-Pass" in effects:
        # long gestures that fill the loop play the audio slowed down, an octave or
        # more lower for most of the time: a high cut-off would take most of it away
        slowed_loop = gesture_share >= 1.0 and speed_beats >= 2.0
        highest_hz = 250.0 if slowed_loop else 900.0
        # a band-pass keeps two octaves or more: a thinner band is only a thin, quiet whistle
        highest_hz = min(highest_hz, v["loPassFreq"] / LO_HI_PASS_MIN_RATIO)
        freq = round(math.exp(rng.uniform(math.log(120.0), math.log(highest_hz))), 1)
        v["hiPassFreq"] = freq
        # slowed audio also loses what falls below even a low cut-off: about 3 dB more
        slowed_loss_db = 3.0 if slowed_loop else 0.0
        # pitching down moves the audio under the cut-off as well: about 3 dB an octave
        slowed_loss_db += 3.0 * max(0.0, -v["pitchAmt"]) / 12.0
        v["hiPassInput"], v["hiPassOutput"] = trims.pair(1.0, 10.0 * math.log10(octave_share(freq, BAND_HIGH_HZ)) - slowed_loss_db)
    else:
        v["hiPassFreq"] = 20.0
        v["hiPassInput"], v["hiPassOutput"] = trims.pair(1.5)

    if "Compressed" in effects:
        # at least 5 dB under the peak envelope of a mix-level signal, so the hits are
        # squeezed audibly and not only the loudest of them
        thresh = round(rng.uniform(-24.0, -14.0), 2)
        into = round(rng.uniform(-1.0, 1.0), 2)
        ratio = 4.0
        over = max(0.0, level_db + into - thresh)
        # the envelope rides the peaks: the body of the signal loses about half of
        # what the peaks lose at 4:1
        reduction = 0.5 * over * (1.0 - 1.0 / ratio)
        v["compThresh"] = thresh
        v["compInput"] = into
        v["compOutput"] = round(-into + reduction + rng.uniform(-0.4, 0.4), 2)
    else:
        v["compThresh"] = 0.0
        v["compInput"], v["compOutput"] = trims.pair(1.5)

    if "Limited" in effects:
        # the threshold sits about as low as the first stage's -10 dB, under the peaks
        # of a mix-level signal, so the limiter catches every hit rather than only the
        # rare loudest one
        thresh = round(rng.uniform(-13.0, -9.0), 2)
        into = round(rng.uniform(0.0, 2.0), 2)
        # the limiter adds 3.75 dB minus its threshold as make-up gain (its output
        # trim, which takes that back, goes beyond the other trims' 12 dB); its first
        # stage (-10 dB, 4:1) takes back a little of that from the peaks, and the
        # second stage holds the peaks left above the threshold down to it
        makeup = 10.0 * (1.0 - 1.0 / 4.0) / 2.0 - thresh
        first_stage = 0.5 * max(0.0, level_db + into + 10.0) * (1.0 - 1.0 / 4.0)
        peaks_after_first = level_db + into - 2.0 * first_stage
        second_stage = 0.5 * max(0.0, peaks_after_first - thresh)
        v["limitThresh"] = thresh
        v["limitInput"] = into
        v["limitOutput"] = round(-into - makeup + first_stage + second_stage + rng.uniform(-0.4, 0.4), 2)
    else:
        v["limitThresh"] = 0.0
        v["limitInput"], v["limitOutput"] = trims.pair(1.5)

    if "Crushed" in effects:
        lowest = max(CRUSH_LOWEST, lowest_audible_crush(REFERENCE_RMS_DB + v["bitcrushInput"], v["loPassFreq"]))
        highest = min(CRUSH_HIGHEST, lowest + CRUSH_SPAN)
        v["bitcrushBits"] = round(lowest + crush_position * max(0.0, highest - lowest), 2)

    return v


def lowest_audible_crush(level_db, lo_pass_hz):
    """Smallest crush amount whose rounding noise, after the low-pass that follows it,
    lies AUDIBLE_DESIGN_DB below a signal at level_db (dBFS RMS)."""
    # rounding to steps of 1/q adds noise of RMS 1/(q sqrt(12)), white up to half the rate
    kept_share = 1.0 if lo_pass_hz >= 19900.0 else min(1.0, lo_pass_hz / (DESIGN_SAMPLE_RATE / 2.0))
    kept_db = 10.0 * math.log10(kept_share)
    noise_db = level_db + AUDIBLE_DESIGN_DB - kept_db
    q = 1.0 / (math.sqrt(12.0) * 10 ** (noise_db / 20.0))
    return 100.0 * (15.0 - math.log2(q)) / 15.0


def gaussian_tanh_rms(drive, sigma, steps=2000):
    """RMS of tanh(drive * x) for x Gaussian with deviation sigma (numerical integration)."""
    total = 0.0
    norm = 0.0
    for i in range(-steps, steps + 1):
        z = 6.0 * i / steps
        w = math.exp(-0.5 * z * z)
        total += w * math.tanh(drive * sigma * z) ** 2
        norm += w
    return math.sqrt(total / norm)


def format_value(value):
    if isinstance(value, int):
        return str(value)
    value = round(value, 2)
    if value == 0.0:
        value = 0.0  # no "-0.0"
    return repr(value)


def preset_document(values):
    attributes = " ".join('%s="%s"' % (key, format_value(values[key])) for key in ATTRIBUTE_ORDER)
    return "<?xml version='1.0' encoding='UTF-8'?>\n<PARAMETERS %s/>\n" % attributes


def read_library(path):
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            number, name, built_in = line.split("|")
            entries.append((number, name, built_in == "yes"))
    return entries


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    entries = read_library(os.path.join(HERE, "library.txt"))

    for old in os.listdir(output):
        if old.endswith(".grlx"):
            os.remove(os.path.join(output, old))

    index = []
    for position, (number, name, built_in) in enumerate(entries):
        parsed = parse_name(name)
        filename = file_name(number, name)
        index.append({"index": position, "name": "%s %s %s" % (number, EM_DASH, name), "filename": filename})
        if built_in:
            values = dict(PRESET_001) if number == "001" else generate_values(number, parsed)
            with open(os.path.join(output, filename), "w", encoding="utf-8", newline="\n") as f:
                f.write(preset_document(values))

    with open(os.path.join(output, "presets.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(index, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
