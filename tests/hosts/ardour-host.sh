#!/bin/bash
# Gramolux in Ardour 7's headless session tool, with the transport rolling.
# VST3: "Tape Stop" set, the export checked for a tape stop every 2 s, then
# the saved session reloaded and Mode checked. LV2: Ardour lists no LV2
# parameters (JUCE sends them as patch messages), so the default "Scratch"
# plays and the export is checked for its gestures.
# Usage: ardour-host.sh VST3|LV2 BUNDLE HOST_CHECK WORK_DIR
set -u
format="$1" bundle="$2" host_check="$3" work="$4"
render_seconds=5
# "1/4" gesture every "1 BAR" at Ardour's default 120 BPM
gesture_seconds=0.5 period_seconds=2
ardour_lib=/usr/lib/ardour7
scripts="$(cd "$(dirname "$0")" && pwd)/ardour"

fail() { echo "FAIL: $*"; exit 1; }
command -v ardour7-lua >/dev/null || fail "ardour7-lua not found (package ardour; run scripts/install-host-deps.sh)"
[ -x "$ardour_lib/ardour-vst3-scanner" ] || fail "$ardour_lib/ardour-vst3-scanner not found (package ardour)"
[ -d "$bundle" ] || fail "$bundle not built"
bundle="$(cd "$bundle" && pwd)"

# A throwaway HOME: the scan cache, the copied bundle and Ardour's settings stay out of the real one.
rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/export"
export HOME="$work/home"
if [ "$format" = VST3 ]; then
    cp -r "$bundle" "$HOME/.vst3/"
    # Ardour takes a bundle as changed since its scan, and skips it, unless the
    # scan cache is newer than the bundle's files: date the copy a minute back.
    find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
    LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 \
        || { cat "$work/scan.log"; fail "ardour-vst3-scanner rejects the bundle"; }
    grep -q "Found Plugin: Gramolux" "$work/scan.log" || { cat "$work/scan.log"; fail "the scanner does not list Gramolux"; }
    echo "PASS: ardour-vst3-scanner finds Gramolux"
    shape_check="--mode tape-stop"
else
    export LV2_PATH="$(dirname "$bundle")"
    shape_check=""
fi

export GRAMOLUX_PLUGIN_FORMAT="$format" GRAMOLUX_SESSION_DIR="$work/session" GRAMOLUX_EXPORT_DIR="$work/export"
export GRAMOLUX_RENDER_SECONDS=$render_seconds
wav="$work/export/render.wav"
# 16-bit stereo: 4 bytes a frame after a 44-byte header
complete_size=$((44 + render_seconds * 48000 * 4))

# Ardour 7.3's headless export crashes about one run in five, with or without
# a plug-in; a crash before the file is complete is retried from scratch.
# Output is line-buffered so that a crash does not swallow what came before it.
attempts=3
for attempt in $(seq 1 $attempts); do
    rm -rf "$GRAMOLUX_SESSION_DIR" "$work/export"/*
    timeout 45 stdbuf -oL -eL ardour7-lua "$scripts/render.lua" > "$work/render.log" 2>&1
    status=$?
    grep -E '^(INFO|FAIL)' "$work/render.log"
    grep -q '^FAIL' "$work/render.log" && fail "render script failed (see $work/render.log)"
    size=$(stat -c %s "$wav" 2>/dev/null || echo 0)
    if grep -q '^INFO export finished' "$work/render.log" && [ "$size" -ge "$complete_size" ]; then
        [ $status -eq 0 ] || echo "INFO ardour7-lua exited $status after a complete export"
        break
    fi
    echo "INFO attempt $attempt: ardour7-lua exited $status with $size of $complete_size bytes exported; retrying"
    tail -n 5 "$work/render.log"
    [ "$attempt" -lt $attempts ] || fail "no complete export in $attempts attempts (see $work/render.log)"
done
echo "PASS: Ardour rendered ${render_seconds} s through the Gramolux $format"

"$host_check" gesture-pattern --wav "$wav" --channel 0 --period $period_seconds --gesture $gesture_seconds $shape_check \
    || fail "the export does not show a ${gesture_seconds} s gesture every ${period_seconds} s"

[ "$format" = VST3 ] || exit 0

for attempt in $(seq 1 $attempts); do
    timeout 45 stdbuf -oL -eL ardour7-lua "$scripts/reload.lua" > "$work/reload.log" 2>&1
    grep -q -E '^(RELOADED|FAIL)' "$work/reload.log" && break
    echo "INFO attempt $attempt: reloading crashed; retrying"
    tail -n 5 "$work/reload.log"
done
grep -E '^(RELOADED|FAIL)' "$work/reload.log"
mode=$(sed -n 's/^RELOADED mode //p' "$work/reload.log")
[ -n "$mode" ] || fail "the reloaded session reports no Mode (see $work/reload.log)"
awk -v m="$mode" 'BEGIN { exit !(m > 0.499 && m < 0.501) }' || fail "Mode came back as $mode, want 0.5 (Tape Stop)"
echo "PASS: after reloading the session Mode is $mode (Tape Stop)"
