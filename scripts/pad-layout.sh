#!/usr/bin/env bash
# Draws the pad layout of the README's "Playing it live" section: which notes
# fire which gesture (LIVE) and which sample slot (SCRUBE), in the window's
# colours and font. Needs ImageMagick's convert.
#
#   bash scripts/pad-layout.sh [OUT.png]      (default: docs/gramolux-pads.png)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=${1:-$root/docs/gramolux-pads.png}
bold="$root/resources/embedded/DMSans-Bold.ttf"
regular="$root/resources/embedded/DMSans-Regular.ttf"

pad=96 gap=14 left=150 width=$((150 + 8 * 96 + 7 * 14 + 30))
draw=()
# one pad: x y fill text-colour title note-name note-number
pad() {
  local x=$1 y=$2 fill=$3 ink=$4 title=$5 name=$6 number=$7
  draw+=(-fill "$fill" -stroke '#08090a' -strokewidth 2 -draw "roundrectangle $x,$y $((x + pad)),$((y + pad)) 14,14")
  draw+=(-stroke none -fill "$ink" -font "$bold" -pointsize 19 -draw "text $((x + 10)),$((y + 30)) '$name'")
  draw+=(-font "$regular" -pointsize 13 -draw "text $((x + 10)),$((y + 50)) 'note $number'")
  draw+=(-font "$bold" -pointsize 14 -draw "text $((x + 10)),$((y + 84)) '$title'")
}

# LIVE: the three mode notes, then what every other note does
y=70
draw+=(-fill '#8a8782' -font "$bold" -pointsize 16 -draw "text 24,$((y + 42)) 'LIVE'")
draw+=(-font "$regular" -pointsize 12 -draw "text 24,$((y + 62)) 'gestures'")
x=$left
for entry in "Scratch|C3|60" "Tape Stop|D3|62" "Tape Start|E3|64"; do
  IFS='|' read -r title name number <<< "$entry"
  pad $x $y '#f0ac4f' '#1a1410' "$title" "$name" "$number"
  x=$((x + pad + gap))
done
draw+=(-fill '#2e3036' -stroke '#08090a' -strokewidth 2 -draw "roundrectangle $x,$y $((width - 30)),$((y + pad)) 14,14")
draw+=(-stroke none -fill '#d6d2cb' -font "$bold" -pointsize 17 -draw "text $((x + 18)),$((y + 40)) 'any other note'")
draw+=(-font "$regular" -pointsize 14 -draw "text $((x + 18)),$((y + 66)) 'the mode the Mode knob shows'")

# SCRUBE: eight chromatic notes, one slot each
y=$((70 + pad + 40))
draw+=(-fill '#8a8782' -font "$bold" -pointsize 16 -draw "text 24,$((y + 42)) 'SCRUBE'")
draw+=(-font "$regular" -pointsize 12 -draw "text 24,$((y + 62)) 'sample slots'")
names=(C2 'C#2' D2 'D#2' E2 F2 'F#2' G2)
x=$left
for slot in 0 1 2 3 4 5 6 7; do
  pad $x $y '#3a3c43' '#e9e5de' "Slot $((slot + 1))" "${names[$slot]}" $((48 + slot))
  x=$((x + pad + gap))
done

height=$((y + pad + 56))
/usr/bin/convert -size "${width}x${height}" xc:'#1f2024' \
  -fill '#8a8782' -font "$bold" -pointsize 20 -draw "text 24,40 'Trigger MIDI or GRID + MIDI: a note-on fires, its note-off releases'" \
  "${draw[@]}" \
  -fill '#8a8782' -font "$regular" -pointsize 14 \
  -draw "text 24,$((height - 22)) 'Middle C (note 60) is C3. Notes on any channel, or the one chosen in the burger menu.'" \
  "$out"
echo "$out"
