#!/usr/bin/env bash
# Command-line behaviour of gramolux-render: bad input gets one line on stderr
# and a non-zero exit, never a crash; good input renders.
set -u
render="$1"
demo="$2"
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

# --help documents every option
"$render" --help > "$work/help.txt" || { echo "FAIL --help exit status"; failures=$((failures + 1)); }
for option in --in --out --sample-rate --block --bpm --stopped --ppq --beats-per-bar --no-playhead --set --tail --mono; do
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

echo "$failures failed"
[ "$failures" -eq 0 ]
