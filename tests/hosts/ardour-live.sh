#!/bin/bash
# Gramolux played live in Ardour 7's headless session tool (VST3): a MIDI
# region's D3 notes fire tape stops on two audio tracks, one with the plug-in
# in the normal mode and one in Low Latency, beside a dry reference track
# (ardour/live.lua). The export, WORK_DIR/export/live.wav (dry, normal, low),
# is left for ardour-live.py, which checks the alignment and the stops.
# Usage: ardour-live.sh VST3_BUNDLE RENDER DEMO_LOOP WORK_DIR
set -u
bundle="$1" render="$2" demo_loop="$3" work="$4"
ardour_lib=/usr/lib/ardour7
here="$(cd "$(dirname "$0")" && pwd)"
render_seconds=3
# 16-bit WAV would add independent dither to each side; this one is 32-bit float, undithered
export_preset=6a1d52c4-5f0e-4c51-9a43-0f3e9b6c2f10

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-lua >/dev/null || fail "ardour7-lua not found (package ardour; run scripts/install-host-deps.sh)"
[ -d "$bundle" ] || fail "$bundle not built"
bundle="$(cd "$bundle" && pwd)"

rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/home/.config/ardour7/export" "$work/export" "$work/states"
export HOME="$work/home"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour skips a bundle changed since its scan unless the scan cache is newer: date the copy back.
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 \
    || { cat "$work/scan.log"; fail "ardour-vst3-scanner rejects the bundle"; }

# Ardour's WAV preset writes 16 bits with shaped dither; this one takes its own
# "BWAV 32float Export" format (float, no dither) so that equal tracks export equal
cat > "$HOME/.config/ardour7/export/gramolux-float.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$export_preset" name="Gramolux float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
EOF

# The plug-in's state in each mode: notes only ("MIDI"), pitch 0, everything else at its default.
"$demo_loop" "$work/states/loop.wav" --bars 1 --bpm 120 > /dev/null || fail "cannot write an input for the renderer"
"$render" --in "$work/states/loop.wav" --out /dev/null --format f32 --trigger midi --state-out "$work/states/normal.bin" \
    > "$work/states/render.log" 2>&1 || { cat "$work/states/render.log"; fail "gramolux-render cannot write the state"; }
"$render" --in "$work/states/loop.wav" --out /dev/null --format f32 --trigger midi --low-latency \
    --state-out "$work/states/low.bin" >> "$work/states/render.log" 2>&1 \
    || { cat "$work/states/render.log"; fail "gramolux-render cannot write the Low Latency state"; }

export GRAMOLUX_SCRIPTS="$here" GRAMOLUX_SESSION_DIR="$work/session" GRAMOLUX_EXPORT_DIR="$work/export"
export GRAMOLUX_STATE_DIR="$work/states" GRAMOLUX_EXPORT_PRESET="$export_preset" GRAMOLUX_RENDER_SECONDS=$render_seconds
log="$work/live.log" wav="$work/export/live.wav"
# three channels of 32-bit float: 12 bytes a frame
complete_size=$((render_seconds * 48000 * 12))

# Ardour 7.3 crashes now and then around an export, and sometimes hangs on
# quitting after one: the run is over once the export is complete, and one
# that ended before that is tried again from scratch.
for attempt in 1 2 3 4; do
    rm -rf "$GRAMOLUX_SESSION_DIR" "$work/export"/*
    stdbuf -oL -eL ardour7-lua "$here/ardour/live.lua" > "$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 450); do # at most 45 s
        kill -0 $pid 2>/dev/null || break
        grep -q -E '^(INFO exported|FAIL)' "$log" && break
        sleep 0.1
    done
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    grep -E '^(INFO|FAIL)' "$log"
    grep -q '^FAIL' "$log" && fail "the session script failed (see $log)"
    size=$(stat -c %s "$wav" 2>/dev/null || echo 0)
    if grep -q '^INFO exported' "$log" && [ "$size" -ge "$complete_size" ]; then
        # Ardour 7.3 sometimes plays a MIDI region late after loading: a run
        # whose export no note reached is tried again, not taken as a failure
        cp "$log" "$work/export/live.log"
        python3 "$here/ardour-live.py" heard "$work" && break
        echo "INFO attempt $attempt: no note reached the plug-ins; retrying"
    else
        echo "INFO attempt $attempt ended with $size of $complete_size bytes exported; retrying"
    fi
    tail -n 3 "$log"
    [ "$attempt" -lt 4 ] || fail "no complete export that the notes reached in 4 attempts (see $log)"
done
echo "PASS: Ardour rendered ${render_seconds} s with Gramolux in both latency modes"
