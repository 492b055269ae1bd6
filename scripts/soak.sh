#!/usr/bin/env bash
# Soak run (not part of ctest): an hour of audio through gramolux-render with
# random automation of every parameter, the LIVE and SCRUBE views, on/off and
# all eight sample slots in play. Passes when
#   - memory is flat: the peak resident memory after 5 minutes of audio is
#     within 2 % of the peak at the end,
#   - CPU time per block is stable: the median of the per-minute means in the
#     last third of the run is within 15 % of the median in the first third
#     (the first minute is warm-up and left out),
#   - the output is finite: no NaN or infinite sample in the whole render.
#
# usage: bash scripts/soak.sh [MINUTES (60)] [SEED (1)] [BUILD_DIR (build)]
# Takes a while; run it under nice. Leaves its figures in $SOAK_DIR (default: a temporary folder, kept).
set -euo pipefail
minutes="${1:-60}"
seed="${2:-1}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${3:-$root/build}"
render="$build/tools/gramolux-render"
demo="$build/tools/gramolux-demo-loop"
[ -x "$render" ] && [ -x "$demo" ] || { echo "soak: build gramolux-render and gramolux-demo-loop first" >&2; exit 1; }
work="${SOAK_DIR:-$(mktemp -d)}"
mkdir -p "$work"
echo "soak: $minutes minutes of audio, seed $seed, files in $work"

# the input: a 16-bar demo loop (32 s at 120 BPM) repeated to the full length
"$demo" "$work/loop.wav" --bars 16 --bpm 120 --sample-rate 48000 > /dev/null
python3 - "$work/loop.wav" "$work/input.wav" "$minutes" <<'PY'
import sys, wave
source, target, minutes = sys.argv[1], sys.argv[2], float(sys.argv[3])
with wave.open(source, "rb") as loop:
    params, frames = loop.getparams(), loop.readframes(loop.getnframes())
total = int(minutes * 60 * params.framerate)
with wave.open(target, "wb") as out:
    out.setparams(params)
    left = total
    while left > 0:
        n = min(left, params.nframes)
        out.writeframes(frames[: n * params.sampwidth * params.nchannels])
        left -= n
PY

slots=()
for slot in 1 2 3 4 5 6 7 8; do slots+=(--sample "$slot=$work/loop.wav"); done
curves=(--curve "1=0:1:0,1:0:0" --curve "2=0:0:0,0.5:1:2,1:0:-2" --curve "5=0:0.2:0,0.25:0.8:0,0.5:0.2:0,1:1:0")

start=$(date +%s)
"$render" --in "$work/input.wav" --out /dev/null --format f32 --automate "$seed" "${slots[@]}" "${curves[@]}" \
  --stats "$work/stats.csv" --report --quiet > "$work/report.txt"
end=$(date +%s)
cat "$work/report.txt"

python3 - "$work/stats.csv" "$work/report.txt" "$minutes" "$((end - start))" <<'PY'
import csv, re, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1])))
report = open(sys.argv[2]).read()
minutes, wall = float(sys.argv[3]), float(sys.argv[4])
failures = []

after5 = next(r for r in rows if float(r["audio_seconds"]) >= 300.0) if minutes > 5 else rows[0]
peak5, peak_end = int(after5["peak_rss_kb"]), int(rows[-1]["peak_rss_kb"])
growth = 100.0 * (peak_end - peak5) / peak5
print("memory: peak RSS %.1f MB after %.0f s of audio, %.1f MB at the end (%+.2f %%); resident at the end %.1f MB"
      % (peak5 / 1024, float(after5["audio_seconds"]), peak_end / 1024, growth, int(rows[-1]["rss_kb"]) / 1024))
if abs(growth) > 2.0:
    failures.append("memory grew by %.2f %%" % growth)

whole = [r for r in rows if int(r["blocks"]) > 0][1:-1] or rows  # without the warm-up minute and the partial last one
means = [float(r["cpu_mean_us"]) for r in whole]
third = max(1, len(means) // 3)
early, late = statistics.median(means[:third]), statistics.median(means[-third:])
worst = max(float(r["cpu_max_us"]) for r in rows)
change = 100.0 * (late - early) / early
print("cpu per block (512 samples, 10.7 ms of audio): per-minute means %.1f ... %.1f us; median first third %.1f us, "
      "last third %.1f us (%+.1f %%); slowest block %.0f us" % (min(means), max(means), early, late, change, worst))
if abs(change) > 15.0:
    failures.append("CPU per block changed by %.1f %%" % change)

match = re.search(r"non-finite (\d+)", report)
nonfinite = int(match.group(1)) if match else -1
print("output: %s" % report.strip().split(": ", 1)[-1])
if nonfinite != 0:
    failures.append("non-finite samples: %d" % nonfinite)

audio = float(rows[-1]["audio_seconds"])
print("rendered %.0f s of audio in %.0f s (%.1fx real time)" % (audio, wall, audio / wall))
if failures:
    print("soak: FAIL: " + "; ".join(failures))
    sys.exit(1)
print("soak: PASS")
PY
