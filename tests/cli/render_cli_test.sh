#!/usr/bin/env bash
# Command-line behaviour of gramolux-render: bad input gets one line on stderr
# and a non-zero exit, never a crash; good input renders.
set -u
render="$1"
demo="$2"
wavtool="$(dirname "${BASH_SOURCE[0]}")/wav_tool.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

"$demo" "$work/loop.wav" --bars 2 --bpm 120 --sample-rate 48000 || { echo "demo loop generation failed"; exit 1; }
printf 'not audio at all' > "$work/junk.wav"
: > "$work/empty.wav"

# expect_error NAME EXPECTED_TEXT ARGS...
expect_error() {
  local name="$1" expected="$2"; shift 2
  "$render" "$@" > "$work/out.txt" 2> "$work/err.txt"
  local status=$?
  local lines
  lines=$(wc -l < "$work/err.txt")
  if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then
    echo "FAIL $name: exit status $status (want 1..127)"; failures=$((failures + 1)); return
  fi
  if [ "$lines" -ne 1 ] || ! grep -q -- "$expected" "$work/err.txt"; then
    echo "FAIL $name: stderr was:"; cat "$work/err.txt"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

expect_error "missing file"      "not found"            --in "$work/nope.wav" --out "$work/o.wav"
expect_error "unreadable file"   "cannot read audio"    --in "$work/junk.wav" --out "$work/o.wav"
expect_error "empty file"        "cannot read audio"    --in "$work/empty.wav" --out "$work/o.wav"
expect_error "unknown parameter" "unknown parameter ID" --in "$work/loop.wav" --out "$work/o.wav" --set bogus=1
expect_error "not a number"      "expects a number"     --in "$work/loop.wav" --out "$work/o.wav" --set mode=fast
expect_error "nan value"         "expects a number"     --in "$work/loop.wav" --out "$work/o.wav" --set depth=nan
expect_error "unknown option"    "unknown option"       --in "$work/loop.wav" --out "$work/o.wav" --louder
expect_error "missing value"     "needs a value"        --in "$work/loop.wav" --out
expect_error "bad block"         "--block"              --in "$work/loop.wav" --out "$work/o.wav" --block 0
expect_error "bad bpm"           "expects a number"     --in "$work/loop.wav" --out "$work/o.wav" --bpm 12O
expect_error "no output"         "required"             --in "$work/loop.wav"
python3 "$wavtool" sine "$work/rate.wav" 0.5 1000 0.1 3000000
expect_error "absurd file rate"  "unusable sample rate" --in "$work/rate.wav" --out "$work/o.wav"
# WAV headers claiming 2 GB: with no data after the header the file holds no audio
# (nothing is written); with 0.1 s of data the render ends where the data ends
python3 - "$work" <<'PY'
import struct, sys
for name, frames in (("claim-header.wav", 0), ("claim-cut.wav", 4800)):
    fmt = struct.pack("<IHHIIHH", 16, 1, 1, 48000, 96000, 2, 16)
    data = struct.pack("<%dh" % frames, *([8192] * frames))
    with open(sys.argv[1] + "/" + name, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 0x7ffffff0) + b"WAVEfmt " + fmt + b"data" + struct.pack("<I", 0x7fffff00) + data)
PY
expect_error "header claiming 2 GB" "holds no audio" --in "$work/claim-header.wav" --out "$work/claim-out.wav"
if [ -e "$work/claim-out.wav" ]; then
  echo "FAIL header claiming 2 GB: an output was written"; failures=$((failures + 1))
fi
"$render" --in "$work/claim-cut.wav" --out "$work/cut-out.wav" > /dev/null 2> "$work/err.txt"
read -r _ _ _ _ cutFrames _ < <(python3 "$wavtool" info "$work/cut-out.wav" 2> /dev/null)
if [ "${cutFrames:-}" = "4800" ]; then
  echo "ok   a WAV claiming 2 GB renders the 4800 frames it holds"
else
  echo "FAIL WAV claiming 2 GB rendered '${cutFrames:-nothing}' frames:"; cat "$work/err.txt"; failures=$((failures + 1))
fi

# sample slots, scrub curves, MIDI files and bindings
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\260\7\100\207\100\260\7\0\0\377\57\0' > "$work/cc.mid"
expect_error "bad view"          "--view"               --in "$work/loop.wav" --out "$work/o.wav" --view sideways
expect_error "slot 9"            "slot must be"         --in "$work/loop.wav" --out "$work/o.wav" --sample "9=$work/loop.wav"
expect_error "sample missing"    "not found"            --in "$work/loop.wav" --out "$work/o.wav" --sample "1=$work/nope.wav"
expect_error "sample junk"       "cannot load"          --in "$work/loop.wav" --out "$work/o.wav" --sample "2=$work/junk.wav"
expect_error "sample empty"      "cannot load"          --in "$work/loop.wav" --out "$work/o.wav" --sample "2=$work/empty.wav"
expect_error "sample no file"    "no file"              --in "$work/loop.wav" --out "$work/o.wav" --sample 3=
expect_error "curve short point" "x:y:c"                --in "$work/loop.wav" --out "$work/o.wav" --curve 1=0:1
expect_error "curve range"       "0 ... 1"              --in "$work/loop.wav" --out "$work/o.wav" --curve 1=0:1:0,1.5:0:0
expect_error "curve text"        "three numbers"        --in "$work/loop.wav" --out "$work/o.wav" --curve 1=0:a:0
expect_error "curve empty"       "no points"            --in "$work/loop.wav" --out "$work/o.wav" --curve 1=
expect_error "curve no slot"     "SLOT="                --in "$work/loop.wav" --out "$work/o.wav" --curve 0:0:0
expect_error "map form"          "CC:CH=ID"             --in "$work/loop.wav" --out "$work/o.wav" --map 7=mix
expect_error "map channel"       "channel"              --in "$work/loop.wav" --out "$work/o.wav" --map 7:17=mix
expect_error "map controller"    "controller"           --in "$work/loop.wav" --out "$work/o.wav" --map 200:1=mix
expect_error "map parameter"     "unknown parameter ID" --in "$work/loop.wav" --out "$work/o.wav" --map 7:1=bogus
expect_error "midi missing"      "not found"            --in "$work/loop.wav" --out "$work/o.wav" --midi "$work/nope.mid"
expect_error "midi junk"         "not a standard MIDI"  --in "$work/loop.wav" --out "$work/o.wav" --midi "$work/junk.wav"
expect_error "bad trigger"       "--trigger"            --in "$work/loop.wav" --out "$work/o.wav" --trigger pads

# --help documents every option
"$render" --help > "$work/help.txt" || { echo "FAIL --help exit status"; failures=$((failures + 1)); }
for option in --in --out --sample-rate --block --bpm --stopped --ppq --beats-per-bar --no-playhead --set --tail --mono \
              --view --sample --curve --midi --trigger --map --print-latency --compensate-latency \
              --preset --preset-file --state-in --state-out --list-presets \
              --out-dir --jobs --format --quiet --report --automate --stats; do
  grep -q -- "$option" "$work/help.txt" || { echo "FAIL --help lacks $option"; failures=$((failures + 1)); }
done

# out-of-range values are clamped and reported, and the render goes on
"$render" --in "$work/loop.wav" --out "$work/clamped.wav" --set depth=250 2> "$work/err.txt"
if [ $? -ne 0 ] || ! grep -q "clamped" "$work/err.txt" || [ ! -s "$work/clamped.wav" ]; then
  echo "FAIL clamping"; cat "$work/err.txt"; failures=$((failures + 1))
else
  echo "ok   clamping"
fi

# good renders in every transport/layout variant
for variant in "" "--mono" "--stopped" "--no-playhead" "--block 37 --tail 0.5" "--sample-rate 44100 --ppq -3 --beats-per-bar 3"; do
  # shellcheck disable=SC2086
  if "$render" --in "$work/loop.wav" --out "$work/good.wav" --set mode=1 $variant 2> "$work/err.txt" && [ -s "$work/good.wav" ]; then
    echo "ok   render $variant"
  else
    echo "FAIL render $variant"; cat "$work/err.txt"; failures=$((failures + 1))
  fi
done

# presets and saved state
expect_error "preset without file" "has no built-in file" --in "$work/loop.wav" --out "$work/o.wav" --preset 77
expect_error "preset beyond list"  "only 250 factory"     --in "$work/loop.wav" --out "$work/o.wav" --preset 251
expect_error "preset not a number" "--preset"             --in "$work/loop.wav" --out "$work/o.wav" --preset 0
expect_error "missing preset file" "cannot read preset"   --in "$work/loop.wav" --out "$work/o.wav" --preset-file "$work/nope.grlx"
expect_error "preset file not xml" "not a Gramolux preset" --in "$work/loop.wav" --out "$work/o.wav" --preset-file "$work/junk.wav"
expect_error "state not a block"   "not a Gramolux state" --in "$work/loop.wav" --out "$work/o.wav" --state-in "$work/junk.wav"

presets=$("$render" --list-presets)
if [ "$(printf '%s\n' "$presets" | wc -l)" -eq 250 ] && printf '%s\n' "$presets" | head -1 | grep -q "^001 - 1/4 > 1/4D Scratch Crushed Lo-Pass$" \
   && [ "$(printf '%s\n' "$presets" | grep -c "no built-in file")" -eq 65 ]; then
  echo "ok   list presets"
else
  echo "FAIL list presets"; printf '%s\n' "$presets" | head -3; failures=$((failures + 1))
fi

# a state written after a preset render restores to the same state
printf '<?xml version="1.0"?>\n<PARAMETERS depth="12.5" mode="2"/>\n' > "$work/mine.grlx"
if "$render" --in "$work/loop.wav" --out "$work/p.wav" --preset 5 --preset-file "$work/mine.grlx" --state-out "$work/state1.bin" 2> /dev/null \
   && "$render" --in "$work/loop.wav" --out "$work/q.wav" --state-in "$work/state1.bin" --state-out "$work/state2.bin" 2> /dev/null \
   && cmp -s "$work/state1.bin" "$work/state2.bin" && grep -q 'presetIndex="4"' "$work/state1.bin" \
   && grep -q '<PARAM id="depth" value="12.5"' "$work/state1.bin"; then
  echo "ok   preset and state round trip"
else
  echo "FAIL preset and state round trip"; failures=$((failures + 1))
fi

# the SCRUBE view plays a slot backwards; a mapped controller from a MIDI file silences the output after 1 s
if "$render" --in "$work/loop.wav" --out "$work/scrub.wav" --view scrube --sample "1=$work/loop.wav" --set sampleBars=2 \
     --curve 1=0:1:0,1:0:0 --midi "$work/cc.mid" --map 7:1=output 2> "$work/err.txt" && [ -s "$work/scrub.wav" ]; then
  echo "ok   render scrube with midi"
else
  echo "FAIL render scrube with midi"; cat "$work/err.txt"; failures=$((failures + 1))
fi

# --print-latency prints the reported latency in samples and exits; it grows with the rate
lat48=$("$render" --print-latency --sample-rate 48000 --block 512 2> "$work/err.txt")
lat96=$("$render" --print-latency --sample-rate 96000 --block 512 2> "$work/err.txt")
latfile=$("$render" --print-latency --in "$work/loop.wav" --block 256 2> "$work/err.txt")
if [[ "$lat48" =~ ^[0-9]+$ ]] && [[ "$lat96" =~ ^[0-9]+$ ]] && [ "$lat48" -gt 0 ] && [ "$lat96" -gt "$lat48" ] && [ "$latfile" = "$lat48" ]; then
  echo "ok   --print-latency ($lat48 at 48 kHz, $lat96 at 96 kHz)"
else
  echo "FAIL --print-latency: '$lat48' '$lat96' '$latfile'"; cat "$work/err.txt"; failures=$((failures + 1))
fi

# --compensate-latency keeps the length and shifts the audio earlier by the latency
"$render" --in "$work/loop.wav" --out "$work/late.wav" --stopped --set mix=0 2> /dev/null
"$render" --in "$work/loop.wav" --out "$work/aligned.wav" --stopped --set mix=0 --compensate-latency 2> /dev/null
late_bytes=$(stat -c %s "$work/late.wav"); aligned_bytes=$(stat -c %s "$work/aligned.wav")
frame=6 # 24-bit stereo
# the aligned audio, read latency frames before its end, equals the late audio at its end
if [ "$late_bytes" -eq "$aligned_bytes" ] \
   && cmp -s <(tail -c 300000 "$work/late.wav") <(head -c $((aligned_bytes - lat48 * frame)) "$work/aligned.wav" | tail -c 300000) \
   && ! cmp -s "$work/late.wav" "$work/aligned.wav"; then
  echo "ok   --compensate-latency"
else
  echo "FAIL --compensate-latency ($late_bytes vs $aligned_bytes bytes)"; failures=$((failures + 1))
fi

# ---- batches ----
mkdir -p "$work/batch"
"$demo" "$work/batch/one.wav" --bars 1 --bpm 120 --sample-rate 48000 > /dev/null
"$demo" "$work/batch/two.wav" --bars 1 --bpm 97 --sample-rate 44100 > /dev/null
"$demo" "$work/batch/three.wav" --bars 2 --bpm 140 --sample-rate 48000 > /dev/null
printf 'not audio' > "$work/batch/notes.txt" # not an audio file: a folder input skips it
batch_settings=(--set mode=1 --set pitchAmt=-5 --format 16)

# three files with two jobs come out byte for byte as three single renders (16-bit: the dither repeats too)
"$render" --in "$work/batch" --out-dir "$work/batch-out" --jobs 2 "${batch_settings[@]}" 2> "$work/err.txt"
status=$?
same=0
for name in one two three; do
  "$render" --in "$work/batch/$name.wav" --out "$work/single-$name.wav" "${batch_settings[@]}" 2> /dev/null
  cmp -s "$work/single-$name.wav" "$work/batch-out/$name.wav" && same=$((same + 1))
done
if [ "$status" -eq 0 ] && [ "$same" -eq 3 ] && [ "$(find "$work/batch-out" -type f | wc -l)" -eq 3 ] \
   && tail -1 "$work/err.txt" | grep -q "3 rendered, 0 failed, 7.9 s of audio in .* s (.*x real time)"; then
  echo "ok   batch of a folder with --jobs 2 equals single renders"
else
  echo "FAIL batch of a folder: status $status, $same of 3 identical"; cat "$work/err.txt"; failures=$((failures + 1))
fi

# an unreadable file fails alone: one error line naming it, the others rendered, exit status 1
"$render" --in "$work/batch/one.wav" --in "$work/junk.wav" --in "$work/batch/two.wav" --out-dir "$work/mixed-out" \
  --jobs 2 "${batch_settings[@]}" 2> "$work/err.txt"
status=$?
if [ "$status" -eq 1 ] && [ "$(grep -c "error:" "$work/err.txt")" -eq 1 ] && grep -q "error: cannot read audio from $work/junk.wav" "$work/err.txt" \
   && cmp -s "$work/mixed-out/one.wav" "$work/single-one.wav" && cmp -s "$work/mixed-out/two.wav" "$work/single-two.wav" \
   && [ ! -e "$work/mixed-out/junk.wav" ] && tail -1 "$work/err.txt" | grep -q "2 rendered, 1 failed"; then
  echo "ok   a failing file in a batch fails alone"
else
  echo "FAIL failing file in a batch: status $status"; cat "$work/err.txt"; failures=$((failures + 1))
fi

mkdir -p "$work/empty-dir" "$work/twins"
cp "$work/batch/one.wav" "$work/twins/one.wav"
expect_error "--out with a batch"   "give --out-dir"        --in "$work/batch" --out "$work/o.wav"
expect_error "--out and --out-dir"  "not both"              --in "$work/loop.wav" --out "$work/o.wav" --out-dir "$work/d"
expect_error "folder without audio" "no audio files"        --in "$work/empty-dir" --out-dir "$work/d"
expect_error "output over input"    "would replace an input" --in "$work/batch" --out-dir "$work/batch"
expect_error "two inputs one name"  "would both write"      --in "$work/batch/one.wav" --in "$work/twins/one.wav" --out-dir "$work/d"
expect_error "bad jobs"             "--jobs"                --in "$work/batch" --out-dir "$work/d" --jobs 0
expect_error "bad format"           "--format"              --in "$work/loop.wav" --out "$work/o.wav" --format 32
expect_error "batch state out"      "one input"             --in "$work/batch" --out-dir "$work/d" --state-out "$work/s.bin"
expect_error "batch stats"          "one input"             --in "$work/batch" --out-dir "$work/d" --stats "$work/s.csv"
expect_error "batch bad setting"    "unknown parameter ID"  --in "$work/batch" --out-dir "$work/d" --set bogus=1
expect_error "output is a folder"   "is a folder"           --in "$work/loop.wav" --out "$work/empty-dir"
expect_error "bad seed"             "--automate"            --in "$work/loop.wav" --out "$work/o.wav" --automate -3

# ---- no file the renderer writes replaces one it reads, by any name or link; inputs stay byte for byte ----
mkdir -p "$work/in"
cp "$work/batch/one.wav" "$work/in/a.wav"
cp "$work/state1.bin" "$work/in/state.bin"
cp "$work/mine.grlx" "$work/in/mine.grlx"
cp "$work/cc.mid" "$work/in/cc.mid"
ln -s "$work/in" "$work/link"
ln "$work/in/a.wav" "$work/hard.wav"
cp -r "$work/in" "$work/in-copy"
one="$work/in/a.wav"
while IFS='|' read -r name expected args; do
  eval "set -- $args" # the quoted paths of a row become its arguments
  expect_error "$(sed 's/ *$//' <<< "$name")" "$(sed 's/ *$//' <<< "$expected")" "$@"
done <<CASES
out-dir is a link to the inputs|would replace an input|--in "$work/in" --out-dir "$work/link"
out through a folder link     |would replace an input|--in "$one" --out "$work/link/a.wav"
out is a hard link            |would replace an input|--in "$one" --out "$work/hard.wav"
stats over the input          |would replace an input|--in "$one" --out "$work/o.wav" --stats "$one"
stats through a link          |would replace an input|--in "$one" --out "$work/o.wav" --stats "$work/link/a.wav"
state-out over the input      |would replace an input|--in "$one" --out "$work/o.wav" --state-out "$work/link/a.wav"
state-out over state-in       |would replace an input|--in "$one" --out "$work/o.wav" --state-in "$work/in/state.bin" --state-out "$work/link/state.bin"
out over a sample             |would replace an input|--in "$work/loop.wav" --out "$work/link/a.wav" --sample "1=$one"
out over the preset file      |would replace an input|--in "$one" --out "$work/link/mine.grlx" --preset-file "$work/in/mine.grlx"
stats over the MIDI file      |would replace an input|--in "$one" --out "$work/o.wav" --stats "$work/link/cc.mid" --midi "$work/in/cc.mid"
stats over the output         |is the same file      |--in "$one" --out "$work/o.wav" --stats "$work/o.wav"
state-out over stats          |is the same file      |--in "$one" --out "$work/o.wav" --stats "$work/s.csv" --state-out "$work/s.csv"
CASES
if diff -r "$work/in" "$work/in-copy" > /dev/null; then echo "ok   inputs unchanged"; else
  echo "FAIL an input was changed"; diff -r "$work/in" "$work/in-copy" | head -3; failures=$((failures + 1)); fi

# ---- a disk that fills: every file is written whole or not at all, an old file stays, and the user is told ----
# (the file-size limit of ulimit -f stands in for the disk: a write that crosses it is cut short without an error)
mkdir -p "$work/full"
"$render" --in "$work/loop.wav" --out "$work/full/whole.wav" --quiet
whole_bytes=$(stat -c %s "$work/full/whole.wav")
rm "$work/full/whole.wav"
python3 "$wavtool" sine "$work/short.wav" 0.5 1000 0.1
"$render" --in "$work/short.wav" --out /dev/null --sample "1=$work/loop.wav" --state-out "$work/full/state.bin" --quiet
state_bytes=$(stat -c %s "$work/full/state.bin")
rm "$work/full/state.bin"
# expect_kept NAME FILE ROOM_KB ARGS...: the render fails naming FILE, which keeps its old content; nothing else is left
expect_kept() {
  local name="$1" file="$2" room="$3"; shift 3
  printf 'old content' > "$file"
  # the limit holds for stderr too when it is a file: the message goes out through a pipe
  (ulimit -f "$room"; exec "$render" "$@" --quiet) 2>&1 > /dev/null | cat > "$work/err.txt"
  local status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ "$status" -ge 128 ] || ! grep -q "cannot write $file" "$work/err.txt" \
     || [ "$(cat "$file")" != "old content" ] || [ "$(ls -A "$work/full" | wc -l)" -ne 1 ]; then
    echo "FAIL $name: status $status, $(ls -A "$work/full" | tr '\n' ' ')"; cat "$work/err.txt"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  rm -f "$file"
}
for room in 0 64 $(( (whole_bytes - 1) / 1024 )); do
  expect_kept "output on a disk with $room kB free" "$work/full/out.wav" "$room" --in "$work/loop.wav" --out "$work/full/out.wav"
done
# the state of a slot with a sample fills a disk with half its size free
expect_kept "state on a disk with half its size free" "$work/full/state.bin" $((state_bytes / 2048)) \
  --in "$work/short.wav" --out /dev/null --sample "1=$work/loop.wav" --state-out "$work/full/state.bin"

# a full device (a private copy of /dev/full; making one needs root) fails every kind of output with its name
if mknod "$work/full-device" c 1 7 2> /dev/null; then
  expect_error "output to a full device"    "cannot write $work/full-device" --in "$work/short.wav" --out "$work/full-device"
  expect_error "stats to a full device"     "cannot write $work/full-device" --in "$work/short.wav" --out /dev/null --stats "$work/full-device"
  expect_error "state-out to a full device" "cannot write $work/full-device" --in "$work/short.wav" --out /dev/null --state-out "$work/full-device"
  [ -c "$work/full-device" ] || { echo "FAIL the full device was replaced"; failures=$((failures + 1)); }
fi

# an output that is a device (a private copy of /dev/null; making one needs root) is written, never deleted
if mknod "$work/null" c 1 3 2> /dev/null; then
  if "$render" --in "$work/loop.wav" --out "$work/null" --quiet && [ -c "$work/null" ]; then
    echo "ok   a device as output stays"
  else
    echo "FAIL device output"; ls -l "$work/null"; failures=$((failures + 1))
  fi
fi

# ---- output formats and the report, on a known sine (transparent: dry only, output aligned) ----
python3 "$wavtool" sine "$work/sine.wav" 0.5 1000 1
transparent=(--in "$work/sine.wav" --set mix=0 --stopped --compensate-latency --report --quiet)

# the report of a -6.02 dBFS sine: peak 20 log10 0.5, RMS 20 log10 (0.5 / sqrt 2)
report=$("$render" "${transparent[@]}" --out "$work/sine24.wav" 2> "$work/err.txt")
if [ "$report" = "$work/sine24.wav: peak -6.02 dBFS, RMS -9.03 dBFS, non-finite 0, clipped 0" ] && [ ! -s "$work/err.txt" ]; then
  echo "ok   --report of a known sine"
else
  echo "FAIL --report: '$report'"; cat "$work/err.txt"; failures=$((failures + 1))
fi

# +12 dB makes a +5.98 dBFS peak: 32-bit float keeps it, 24-bit clips it at full scale (and the report counts the clips)
"$render" "${transparent[@]}" --set output=12 --format f32 --out "$work/loud32.wav" > /dev/null
report=$("$render" "${transparent[@]}" --set output=12 --format 24 --out "$work/loud24.wav")
read -r tag32 bits32 _ _ frames32 peak32 < <(python3 "$wavtool" info "$work/loud32.wav")
read -r tag24 bits24 _ _ _ peak24 < <(python3 "$wavtool" info "$work/loud24.wav")
if [ "$tag32 $bits32 $frames32" = "3 32 48000" ] && awk -v p="$peak32" 'BEGIN { exit !(p > 1.98 && p < 2.0) }' \
   && [ "$tag24 $bits24" = "1 24" ] && awk -v p="$peak24" 'BEGIN { exit !(p <= 1.0 && p > 0.9999) }' \
   && [[ "$report" == *"peak +5.98 dBFS"*"clipped "[1-9]* ]]; then
  echo "ok   --format f32 keeps a +6 dBFS peak that 24-bit clips"
else
  echo "FAIL formats: f32 '$tag32 $bits32 $frames32 $peak32', 24-bit '$tag24 $bits24 $peak24', report '$report'"
  failures=$((failures + 1))
fi

# 16-bit: the error against the exact sine is TPDF dither plus rounding, 1/6 + 1/12 = 0.25 LSB² and under 1.5 LSB
# (no dither would give 0.083, rectangular dither 0.167)
"$render" "${transparent[@]}" --format 16 --out "$work/sine16.wav" > /dev/null
read -r mean variance largest < <(python3 "$wavtool" dither "$work/sine.wav" "$work/sine16.wav")
if awk -v m="$mean" -v v="$variance" -v l="$largest" 'BEGIN { exit !(m > -0.02 && m < 0.02 && v > 0.22 && v < 0.28 && l < 1.5) }'; then
  echo "ok   --format 16 has TPDF dither (error mean $mean, variance $variance LSB², largest $largest)"
else
  echo "FAIL --format 16 dither: mean $mean, variance $variance, largest $largest"; failures=$((failures + 1))
fi

# ---- progress only on a terminal; --quiet leaves errors only ----
"$render" --in "$work/batch" --out-dir "$work/quiet-out" --quiet 2> "$work/err.txt"
quiet_status=$?
if [ "$quiet_status" -eq 0 ] && [ ! -s "$work/err.txt" ]; then echo "ok   --quiet prints nothing"; else
  echo "FAIL --quiet"; cat "$work/err.txt"; failures=$((failures + 1)); fi
expect_error "--quiet keeps errors" "cannot read audio" --in "$work/junk.wav" --out "$work/o.wav" --quiet

"$render" --in "$work/batch" --out-dir "$work/log-out" 2> "$work/err.txt"
if ! grep -q -e "%" -e $'\r' "$work/err.txt"; then echo "ok   no progress line in a log"; else
  echo "FAIL progress in a log"; cat -A "$work/err.txt" | head -5; failures=$((failures + 1)); fi

if command -v script > /dev/null; then
  script -q -e -c "'$render' --in '$work/batch' --out-dir '$work/tty-out' --jobs 1" /dev/null > "$work/tty.txt" 2>&1
  if grep -q -a $'\r.*files, [0-9]*%, [0-9.]* of 7.9 s audio, [0-9.]*x real time, .* left' "$work/tty.txt"; then
    echo "ok   progress line on a terminal"
  else
    echo "FAIL progress line on a terminal"; tr '\r' '\n' < "$work/tty.txt" | head -5; failures=$((failures + 1))
  fi
fi

# ---- random automation: the same seed repeats bit for bit, another seed differs ----
run=0
for seed in 7 7 8; do
  "$render" --in "$work/loop.wav" --out "$work/auto-$seed-$((++run)).wav" --automate $seed --quiet
done
if cmp -s "$work/auto-7-1.wav" "$work/auto-7-2.wav" && ! cmp -s "$work/auto-7-1.wav" "$work/auto-8-3.wav" \
   && ! cmp -s "$work/auto-7-1.wav" "$work/good.wav"; then
  echo "ok   --automate is deterministic per seed"
else
  echo "FAIL --automate determinism"; failures=$((failures + 1))
fi

# --stats: a header and, for a render shorter than a minute, one line for all of it
"$render" --in "$work/loop.wav" --out "$work/o.wav" --stats "$work/stats.csv" --quiet
if [ "$(head -1 "$work/stats.csv")" = "audio_seconds,blocks,cpu_mean_us,cpu_max_us,rss_kb,peak_rss_kb" ] \
   && [ "$(wc -l < "$work/stats.csv")" -eq 2 ] && tail -1 "$work/stats.csv" | grep -Eq '^4\.0,375,[0-9.]+,[0-9.]+,[1-9][0-9]*,[1-9][0-9]*$'; then
  echo "ok   --stats"
else
  echo "FAIL --stats"; cat "$work/stats.csv"; failures=$((failures + 1))
fi

# ---- notes: tape stops fired by notes with the transport stopped are the grid's ----
# The grid plays a 250 ms tape stop every 1.25 s from the transport start
# (samples 0, 60000, 120000, 180000 at 48 kHz). D3 notes at the same samples
# (480 ticks a beat at 120 BPM: 50 samples a tick), with the transport stopped
# and the Mode knob on Scratch, must give the same file bit for bit: the same
# engine, with the same history through the FX chain. One note-off falls after
# its gesture ended and changes nothing.
python3 "$wavtool" notes "$work/stops.mid" 0:62:1 1200:62:1 1900:62:0 2400:62:1 3600:62:1
times="--set speedSyncOn=0 --set speedFree=250 --set refreshSyncOn=0 --set refreshFree=1250 --format f32 --quiet"
# shellcheck disable=SC2086
"$render" --in "$work/loop.wav" --out "$work/grid-stops.wav" --set mode=1 $times
# shellcheck disable=SC2086
"$render" --in "$work/loop.wav" --out "$work/note-stops.wav" --set mode=0 --stopped --trigger midi --midi "$work/stops.mid" $times
# shellcheck disable=SC2086
"$render" --in "$work/loop.wav" --out "$work/grid-notes.wav" --set mode=1 --trigger grid --midi "$work/stops.mid" $times
if [ -s "$work/grid-stops.wav" ] && cmp -s "$work/note-stops.wav" "$work/grid-stops.wav"; then
  echo "ok   note-fired tape stops with the transport stopped equal the grid's"
else
  echo "FAIL note-fired tape stops differ from the grid's"; failures=$((failures + 1))
fi
if cmp -s "$work/grid-notes.wav" "$work/grid-stops.wav"; then
  echo "ok   --trigger grid ignores notes"
else
  echo "FAIL --trigger grid heard notes"; failures=$((failures + 1))
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
