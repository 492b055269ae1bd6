#!/usr/bin/env python3
"""Helpers for ardour-project.sh: the Gramolux VST3 state inside Ardour session
files, and the checks of the exported audio.

  put SESSION STATE [TRACK]       replace the plug-in's saved state with the state block in STATE
                                  (the Gramolux on TRACK, when the session has more than one)
  compare STATE FIRST SECOND      the state blocks in two saved sessions equal each other, and STATE
                                  but for the automated parameters
  automation WAV                  the export shows each automation lane acting at its time
"""
import base64
import re
import struct
import sys
import wave

MAGIC = b"VC2!"


def plugin_node(text, track=None):
    """(start, end) of the Gramolux processor's <vst3> node in a session file (on TRACK, if given)."""
    route = re.search(r'<Route [^>]*name="' + re.escape(track) + '"', text) if track else None
    if track and route is None:
        sys.exit(f"no track {track} in the session")
    processor = re.compile(r'<Processor[^>]*name="Gramolux".*?</Processor>', re.S).search(text, route.start() if route else 0)
    if processor is None:
        sys.exit("no Gramolux processor in the session")
    node = re.search(r"<vst3 .*?</vst3>", processor.group(0), re.S)
    if node is None:
        sys.exit("no VST3 state in the Gramolux processor")
    return processor.start() + node.start(), processor.start() + node.end()


# Ardour keeps a VST3 plug-in's state as a VST3 preset: "VST3", version, class ID,
# offset of the chunk list; the chunks; "List", count, then (ID, offset, size) each.
def split_preset(preset):
    if preset[:4] != b"VST3":
        sys.exit("the plug-in state is not a VST3 preset")
    list_offset = struct.unpack_from("<q", preset, 40)[0]
    if preset[list_offset:list_offset + 4] != b"List":
        sys.exit("the VST3 preset has no chunk list")
    count = struct.unpack_from("<i", preset, list_offset + 4)[0]
    chunks = []
    for k in range(count):
        chunk_id, offset, size = struct.unpack_from("<4sqq", preset, list_offset + 8 + 20 * k)
        chunks.append((chunk_id, preset[offset:offset + size]))
    return preset[:40], chunks


def join_preset(header, chunks):
    body, entries = b"", []
    for chunk_id, data in chunks:
        entries.append((chunk_id, 48 + len(body), len(data)))
        body += data
    listing = b"List" + struct.pack("<i", len(entries)) + b"".join(struct.pack("<4sqq", *e) for e in entries)
    return header + struct.pack("<q", 48 + len(body)) + body + listing


def chunk_text(node):
    match = re.search(r"<chunk>([A-Za-z0-9+/=\s]+)</chunk>", node)
    if match is None:
        sys.exit("no chunk in the VST3 state")
    return match


def component_state(session):
    text = open(session, encoding="utf-8").read()
    start, end = plugin_node(text)
    preset = base64.b64decode("".join(chunk_text(text[start:end]).group(1).split()))
    return dict(split_preset(preset)[1])[b"Comp"]


def state_block(blob):
    """Our state block (magic, length, text) at the start of a component state."""
    at = blob.find(MAGIC)
    if at < 0:
        sys.exit("no Gramolux state block in the plug-in's state")
    length = struct.unpack_from("<i", blob, at + 4)[0]
    return blob[at:at + 8 + length]


def put(session, state_file, track=None):
    """The component state becomes STATE; the parameter values Ardour keeps beside it
    are dropped, so that the state alone says what the plug-in is set to."""
    text = open(session, encoding="utf-8").read()
    start, end = plugin_node(text, track)
    node = text[start:end]
    match = chunk_text(node)
    header, chunks = split_preset(base64.b64decode("".join(match.group(1).split())))
    state = open(state_file, "rb").read()
    chunks = [(i, state if i == b"Comp" else data) for i, data in chunks]
    node = node[:match.start(1)] + base64.b64encode(join_preset(header, chunks)).decode("ascii") + node[match.end(1):]
    node = re.sub(r"\s*<Port [^>]*/>", "", node)
    with open(session, "w", encoding="utf-8") as out:
        out.write(text[:start] + node + text[end:])


# Ardour sets an automated parameter to its automation's value when it loads the
# session, so these four come back as their lanes begin; everything else as written.
AUTOMATED = ("pitchAmt", "mix", "mode", "viewMode")


def with_automated_values_of(block, other):
    text, source = block[8:], other[8:]
    for name in AUTOMATED:
        pattern = re.compile(rb'(<PARAM id="' + name.encode() + rb'" value=")([^"]*)(")')
        value = pattern.search(source)
        if value is None:
            sys.exit(f"no {name} in the saved state")
        text = pattern.sub(lambda m: m.group(1) + value.group(2) + m.group(3), text, count=1)
    return block[:4] + struct.pack("<i", len(text)) + text


def compare(state_file, first, second):
    a, b = component_state(first), component_state(second)
    ok = True
    if a != b:
        print(f"the plug-in state differs between {first} ({len(a)} bytes) and {second} ({len(b)} bytes)")
        ok = False
    saved = state_block(a)
    written = with_automated_values_of(state_block(open(state_file, "rb").read()), saved)
    if saved != written:
        print(f"the state block Ardour saved ({len(saved)} bytes) is not the one it was given ({len(written)} bytes),"
              " apart from the automated parameters")
        ok = False
    print(f"INFO state block {len(saved)} bytes, VST3 component state {len(a)} bytes")
    return ok


def automation(wav_file):
    with wave.open(wav_file) as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        frames = w.readframes(w.getnframes())
    if width != 2:
        sys.exit(f"expected 16-bit audio, got {8 * width}-bit")
    left = struct.unpack(f"<{len(frames) // 2}h", frames)[::channels]

    def window(t0, t1):
        return left[int(t0 * rate):int(t1 * rate)]

    def rms(t0, t1):
        x = window(t0, t1)
        return (sum(v * v for v in x) / max(1, len(x))) ** 0.5 / 32768.0

    def frequency(t0, t1):  # from the zero crossings, in Hz
        x = window(t0, t1)
        crossings = sum(1 for i in range(1, len(x)) if (x[i - 1] < 0) != (x[i] < 0))
        return crossings / 2.0 / (t1 - t0)

    profile = [(t / 10.0, frequency(t / 10.0, t / 10.0 + 0.1), rms(t / 10.0, t / 10.0 + 0.1)) for t in range(0, 140)]
    for t, f, r in profile:
        print(f"INFO {t:4.1f} s  {f:7.1f} Hz  rms {r:.3f}")

    ok = True

    def check(condition, message):
        nonlocal ok
        print(("PASS " if condition else "FAIL ") + message)
        ok = ok and condition

    # the gestures ("1/8 D" long) at 0, 4, 8 and 12 s; their middle, past the fades
    def gesture(start):
        return start + 0.03, start + 0.35

    dry, dry_level = frequency(1.0, 2.0), rms(1.0, 2.0)
    check(dry > 50 and dry_level > 0.01, f"the input plays between gestures ({dry:.0f} Hz)")
    first = frequency(*gesture(0))
    check(abs(first / dry - 1.0) < 0.05 and rms(*gesture(0)) < 1.2 * dry_level,
          f"mix 0: the gesture at 0 s is not heard ({first:.0f} Hz)")
    scratch, scratch_level = frequency(*gesture(4)), rms(*gesture(4))
    check(abs(scratch / dry - 1.0) > 0.1 or scratch_level > 1.5 * dry_level,
          f"mix 100 from 2 s: the scratch at 4 s is heard ({scratch:.0f} Hz, rms {scratch_level:.3f} against {dry_level:.3f})")
    octave = frequency(*gesture(8))
    check(abs(octave / scratch - 2.0) < 0.3,
          f"pitch +12 from 6 s: the scratch at 8 s is an octave above the one at 4 s ({octave:.0f} Hz against {scratch:.0f} Hz)")
    stop_tail, scratch_tail = frequency(12.2, 12.35), frequency(4.2, 4.35)
    check(stop_tail < 0.6 * dry and stop_tail < 0.8 * scratch_tail,
          f"mode \"Tape Stop\" from 10 s: the gesture at 12 s slows down ({stop_tail:.0f} Hz, the scratch {scratch_tail:.0f} Hz)")
    scrube, scrube_level = frequency(13.4, 13.9), rms(13.4, 13.9)
    check(scrube_level < 0.3 * dry_level or abs(scrube / dry - 1.0) > 0.3,
          f"SCRUBE from 13 s: the input no longer plays ({scrube:.0f} Hz, rms {scrube_level:.3f} against {dry_level:.3f})")
    return ok


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "put" and len(sys.argv) in (4, 5):
        put(*sys.argv[2:])
    elif command == "compare" and len(sys.argv) == 5:
        sys.exit(0 if compare(*sys.argv[2:]) else 1)
    elif command == "automation" and len(sys.argv) == 3:
        sys.exit(0 if automation(sys.argv[2]) else 1)
    else:
        sys.exit(__doc__)
