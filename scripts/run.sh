#!/usr/bin/env bash
# The README's first command: installs what is missing, builds, installs the
# VST3 and LV2 into the user's plug-in folders and starts the Standalone app.
# Without a display it renders a demo through the offline renderer instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh -DGRAMOLUX_BUILD_TESTS=OFF -DGRAMOLUX_BUILD_BENCHMARKS=OFF

artefacts="build/Gramolux_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Gramolux.vst3" "$HOME/.lv2/Gramolux.lv2"
cp -R "$artefacts/VST3/Gramolux.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Gramolux.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Gramolux.vst3 and $HOME/.lv2/Gramolux.lv2"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$artefacts/Standalone/Gramolux"
fi

echo "No display: rendering a demo with the offline renderer instead of starting the Standalone app."
demo_dir="$root/build/demo"
mkdir -p "$demo_dir"
build/tools/gramolux-demo-loop "$demo_dir/drum-loop.wav" --bars 8 --bpm 120
build/tools/gramolux-render --in "$demo_dir/drum-loop.wav" --out "$demo_dir/tape-stop.wav" --bpm 120 --set mode=1 --set depth=70
echo "Demo input:  $demo_dir/drum-loop.wav"
echo "Demo output: $demo_dir/tape-stop.wav (a tape stop on every bar)"
