#!/usr/bin/env bash
# Renders a set of cases with two builds of the offline renderer and compares
# the output files byte for byte: a restructuring that should not change the
# sound must leave every file identical.
#
#   bash tests/cli/compare_renders.sh OLD_RENDER NEW_RENDER DEMO_LOOP [WORK_DIR]
set -u
old=$1
new=$2
demo=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work/old" "$work/new"

"$demo" "$work/loop.wav" --bars 4 --bpm 120 > /dev/null || exit 1
# controller 20 on channel 1: 0 at beat 2, 127 at beat 6 (480 ticks a beat)
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\16\207\100\260\24\0\217\0\260\24\177\0\377\57\0' > "$work/onoff.mid"
# notes the grid setting must not hear: mode notes, slot notes and others, ons and offs
python3 "$(dirname "${BASH_SOURCE[0]}")/wav_tool.py" notes "$work/notes.mid" 0:62:1 300:62:0 700:60:1 900:48:1 1000:48:0 \
  1500:64:1 1700:70:1 2000:70:0 2100:64:0 || exit 1

cases=(
  "scratch|--set mode=0 --set depth=70 --set shape=30 --set speedBPM=10 --set refreshBPM=16"
  "tape-stop|--set mode=1 --set depth=100"
  "tape-start|--set mode=2 --set offset=20 --set speedSyncOn=0 --set speedFree=300 --set refreshSyncOn=0 --set refreshFree=900"
  "stopped-mix|--stopped --set mix=37.5 --block 100"
  "scrube-curve|--view scrube --sample 1=$work/loop.wav --set sampleBars=2 --curve 1=0:1:0,0.4:0.2:0.6,1:0.9:-0.4"
  "scrube-free|--view scrube --sample 3=$work/loop.wav --set scrubSlot=3 --set sampleSync=0 --set samplePlay=1 --set sampleTempo=97 --ppq 1.5"
  "fx|--set distortGain=40 --set bitcrushBits=30 --set degradePercent=30 --set loPassFreq=5000 --set hiPassFreq=200 --set compThresh=-20 --set limitThresh=-6"
  "pitch|--set pitchAmt=5 --set mode=1 --block 256"
  "on-off|--midi $work/onoff.mid --map 20:1=on --set mode=0"
  "off|--set on=0 --set input=-6"
  "levels|--set input=-6 --set output=3.5 --set mix=80 --set distortGain=20 --set distortInput=-3 --set limitThresh=-3 --set limitOutput=-1.5"
  "scrube-gain|--view scrube --sample 1=$work/loop.wav --set sampleGain=-7.25 --set output=-2"
  "no-playhead|--no-playhead --set mode=1 --mono"
  "notes-live|--midi $work/notes.mid --set mode=1"
  "notes-stopped|--midi $work/notes.mid --stopped"
  "notes-scrube|--midi $work/notes.mid --view scrube --sample 1=$work/loop.wav --sample 2=$work/loop.wav --set sampleSync=0 --set samplePlay=1"
)

failures=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  # shellcheck disable=SC2086
  "$old" --in "$work/loop.wav" --out "$work/old/$name.wav" $args > /dev/null 2>&1 || { echo "FAIL $name: old renderer"; failures=$((failures + 1)); continue; }
  # shellcheck disable=SC2086
  "$new" --in "$work/loop.wav" --out "$work/new/$name.wav" $args > /dev/null 2>&1 || { echo "FAIL $name: new renderer"; failures=$((failures + 1)); continue; }
  if cmp -s "$work/old/$name.wav" "$work/new/$name.wav"; then
    echo "same $name"
  else
    echo "DIFF $name ($(cmp -l "$work/old/$name.wav" "$work/new/$name.wav" | wc -l) bytes differ)"
    failures=$((failures + 1))
  fi
done
echo "$failures case(s) differ"
[ "$failures" -eq 0 ]
