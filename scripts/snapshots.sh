#!/usr/bin/env bash
# Renders the README's pictures of the editor into docs/ with gramolux-snapshot.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root"
cmake --build build --target gramolux-snapshot gramolux-demo-loop -j"$(nproc)"
mkdir -p docs
build/tools/gramolux-snapshot --out docs/gramolux-live.png --preset 5 --view live
build/tools/gramolux-snapshot --out docs/gramolux-scrube.png --preset 5 --view scrube

# the SCRUBE view at work: the demo loop in slot 1, a bent curve, the play head
loopdir="$(mktemp -d)"
trap 'rm -rf "$loopdir"' EXIT
loop="$loopdir/drum-loop.wav"
build/tools/gramolux-demo-loop "$loop" --bars 2
for size in 1152x724 1595x1003; do
  build/tools/gramolux-snapshot --out "docs/gramolux-scrube-sample-$size.png" --view scrube --size "$size" \
    --sample "1=$loop" --curve "1=0:0:0.6,0.3:0.55:-0.8,0.5:0.2:0,0.75:0.9:1,1:1:0" --playhead 0.42
done

# every value at its widest text, a long sample name, both views, three sizes
long="$loopdir/Field recording of a very long vinyl crackle loop at ninety bpm take 12 final.wav"
cp "$loop" "$long"
for view in live scrube; do
  for size in 800x503 1152x724 1595x1003; do
    build/tools/gramolux-snapshot --out "docs/gramolux-longest-texts-$view-$size.png" --view "$view" --size "$size" \
      --longest-texts --sample "1=$long" --set speedSyncOn=0
  done
done

# the MIDI Mappings window over a few bindings of controllers and notes
build/tools/gramolux-snapshot --out docs/gramolux-midi-mappings.png --midi-mappings

# the end of the preset list: the user presets in their own section, the current one changed
build/tools/gramolux-snapshot --out docs/gramolux-user-presets.png --preset-list-end \
  --user-presets "Club,ambient scratch,Bass Stops,Tape Morning" --change depth=70
