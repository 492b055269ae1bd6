#!/usr/bin/env bash
# Batch speed of gramolux-render (not part of ctest): eight 30-second drum loops
# (48 kHz stereo, each at its own tempo), rendered with --jobs 1 and with --jobs 2
# from the same settings; prints both summary lines, the CPU time used and the
# speed-up of two jobs over one. The machine should be otherwise idle.
#
# usage: bash scripts/render-batch-bench.sh [BUILD_DIR (build)] [renderer options ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
render="$build/tools/gramolux-render"
demo="$build/tools/gramolux-demo-loop"
[ -x "$render" ] && [ -x "$demo" ] || { echo "bench: build gramolux-render and gramolux-demo-loop first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 30 s at tempo X is X / 8 bars
mkdir -p "$work/in"
for bpm in 80 88 96 104 112 120 128 136; do
  "$demo" "$work/in/loop-$bpm.wav" --bars $((bpm / 8)) --bpm "$bpm" --sample-rate 48000 > /dev/null
done
settings=(--set mode=1 --set pitchAmt=-3 "$@")

declare -A speed
for jobs in 1 2; do
  /usr/bin/time -f "%U %S %e" -o "$work/time-$jobs.txt" \
    "$render" --in "$work/in" --out-dir "$work/out-$jobs" --jobs "$jobs" "${settings[@]}" 2> "$work/log-$jobs.txt"
  summary=$(tail -1 "$work/log-$jobs.txt")
  read -r user system wall < "$work/time-$jobs.txt"
  echo "--jobs $jobs: ${summary#gramolux-render: } (CPU ${user} s user + ${system} s system)"
  speed[$jobs]=$(printf '%s\n' "$summary" | sed -n 's/.*(\([0-9.]*\)x real time).*/\1/p')
done
for f in "$work/out-1"/*.wav; do
  cmp -s "$f" "$work/out-2/$(basename "$f")" || { echo "bench: $(basename "$f") differs between 1 and 2 jobs" >&2; exit 1; }
done
awk -v one="${speed[1]}" -v two="${speed[2]}" 'BEGIN { printf "speed-up of 2 jobs over 1: %.2fx (outputs identical)\n", two / one }'
