#!/bin/bash
# A full Gramolux project through Ardour 7's headless session tool, with the VST3:
# all 46 parameters off their defaults, eight slots with audio and curves, two
# MIDI mappings, and automation lanes for pitchAmt, mix, mode and viewMode.
#  1. gramolux-render writes that plug-in state; project.lua builds the session
#     with the automation and saves it; the state is put into the saved session
#     as a host's project would carry it.
#  2. The session is loaded and saved ("first"), closed, loaded from "first" and
#     saved again ("second"): the plug-in's state block in both, and the one
#     written by gramolux-render, must be identical byte for byte.
#  3. The session is exported with the transport rolling, and the audio checked
#     where each automation lane acts.
# Usage: ardour-project.sh VST3_BUNDLE RENDER DEMO_LOOP WORK_DIR
set -u
bundle="$1" render="$2" demo_loop="$3" work="$4"
ardour_lib=/usr/lib/ardour7
here="$(cd "$(dirname "$0")" && pwd)"
scripts="$here/ardour"

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-lua >/dev/null || fail "ardour7-lua not found (package ardour; run scripts/install-host-deps.sh)"
[ -d "$bundle" ] || fail "$bundle not built"
bundle="$(cd "$bundle" && pwd)"

rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/export" "$work/slots"
export HOME="$work/home"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour skips a bundle changed since its scan unless the scan cache is newer: date the copy back.
find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 \
    || { cat "$work/scan.log"; fail "ardour-vst3-scanner rejects the bundle"; }

# 1. the plug-in state: every parameter off its default (plain units), eight slots, two mappings
sets=(on=0 speedBPM=11 refreshBPM=19 speedSyncOn=0 refreshSyncOn=0 speedFree=501 refreshFree=4000 mode=2
      depth=0 shape=51 offset=1 input=0.5 mix=99 output=-0.5 viewMode=1 scrubSlot=2 sampleBars=2 sampleSync=0
      sampleTempo=121 samplePlay=1 sampleLoop=0 sampleGain=-1 pitchAmt=1 pitchInput=0.25 pitchOutput=-0.25
      distortGain=1 distortInput=0.1 distortOutput=-0.1 bitcrushBits=1 bitcrushInput=0.1 bitcrushOutput=-0.1
      degradePercent=1 degradeInput=0.1 degradeOutput=-0.1 loPassFreq=19000 loPassInput=0.1 loPassOutput=-0.1
      hiPassFreq=30 hiPassInput=0.1 hiPassOutput=-0.1 compThresh=-1 compInput=0.1 compOutput=-0.1
      limitThresh=-1 limitInput=0.1 limitOutput=-0.1)
[ ${#sets[@]} -eq 46 ] || fail "the state sets ${#sets[@]} parameters, not 46"
args=()
for p in "${sets[@]}"; do args+=(--set "$p"); done
for slot in 1 2 3 4 5 6 7 8; do
    "$demo_loop" "$work/slots/take$slot.wav" --bars 1 --bpm $((200 + 20 * slot)) > /dev/null || fail "cannot write a slot's audio"
    args+=(--sample "$slot=$work/slots/take$slot.wav" --curve "$slot=0:0.$slot:0,0.5:1:$slot,1:0:0")
done
args+=(--map 1:1=depth --map 74:2=loPassFreq)
"$render" --in "$work/slots/take1.wav" --out "$work/state-render.wav" "${args[@]}" --state-out "$work/state.bin" \
    > "$work/state.log" 2>&1 || { cat "$work/state.log"; fail "gramolux-render cannot write the state"; }

export GRAMOLUX_SESSION_DIR="$work/session" GRAMOLUX_EXPORT_DIR="$work/export" GRAMOLUX_RENDER_SECONDS=14
run_step() { # STEP LOG: a run of project.lua, retried when Ardour crashes before reporting
    local step="$1" log="$2" attempt
    for attempt in 1 2 3; do
        [ "$step" = create ] && rm -rf "$GRAMOLUX_SESSION_DIR"
        GRAMOLUX_STEP="$step" timeout 60 stdbuf -oL -eL ardour7-lua "$scripts/project.lua" > "$log" 2>&1
        grep -q '^FAIL' "$log" && { grep -E '^(INFO|FAIL)' "$log"; fail "$step failed (see $log)"; }
        grep -q -E '^(SAVED|INFO export finished)' "$log" && return 0
        echo "INFO attempt $attempt of $step crashed; retrying"
        tail -n 3 "$log"
    done
    fail "$step crashed three times (see $log)"
}

run_step create "$work/create.log"
grep -E '^INFO' "$work/create.log"
python3 "$here/ardour-state.py" put "$work/session/gramolux.ardour" "$work/state.bin" || fail "cannot put the state into the session"

# 2. save, close, reopen, save again
GRAMOLUX_LOAD=gramolux GRAMOLUX_SNAPSHOT=first run_step resave "$work/first.log"
GRAMOLUX_LOAD=first GRAMOLUX_SNAPSHOT=second run_step resave "$work/second.log"
python3 "$here/ardour-state.py" compare "$work/state.bin" "$work/session/first.ardour" "$work/session/second.ardour" \
    || fail "the plug-in state changed between saves"
echo "PASS: the plug-in state block is identical after saving, reopening and saving again"

# 3. the automation plays as written
GRAMOLUX_LOAD=second run_step render "$work/render.log"
python3 "$here/ardour-state.py" automation "$work/export/render.wav" || fail "the automation does not play as written"
echo "PASS: pitchAmt, mix, mode and viewMode automation plays back as written"
