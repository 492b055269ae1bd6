#!/usr/bin/env bash
# Shoots the SCRUBE view's right-click menus into docs/: the Standalone on a
# virtual display, driven by synthetic clicks (as the host test
# hosts.popups.Standalone shoots the taskbar's pop-ups). A user shape is saved
# first, so the shape list shows both sections.
#   bash scripts/menu-snapshots.sh [STANDALONE]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="${1:-$root/build/Gramolux_artefacts/Release/Standalone/Gramolux}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ "${MENUS_ON_DISPLAY:-}" != 1 ]; then
    [ -x "$app" ] || { echo "$app not built"; exit 1; }
    mkdir -p "$work/home/Documents/QD Gramolux Shapes" "$root/docs"
    printf 'Gramolux curve 1\n0 0 0.8\n0.5 1 -0.8\n1 0 0\n' > "$work/home/Documents/QD Gramolux Shapes/My Wave.grlxshape"
    HOME="$work/home" MENUS_ON_DISPLAY=1 WORK="$work" xvfb-run -a -s "-screen 0 1600x1100x24" bash "$0" "$app"
    exit $?
fi

work="$WORK"
"$app" > "$work/app.log" 2>&1 &
app_pid=$!
trap 'kill $app_pid 2>/dev/null; wait $app_pid 2>/dev/null' EXIT
for _ in $(seq 1 60); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Gramolux"' && break
    sleep 0.5
done
id=$(xwininfo -root -tree | grep '"Gramolux"' | grep -o '0x[0-9a-f]*' | head -1)
[ -n "$id" ] || { echo "the Standalone opened no window named Gramolux"; exit 1; }
sleep 3
xdotool windowmove "$id" 0 0
sleep 1
xwininfo -id "$id" > "$work/window.txt"
x=$(sed -n 's/.*Absolute upper-left X: *//p' "$work/window.txt")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' "$work/window.txt")
w=$(sed -n 's/.*Width: *//p' "$work/window.txt")
h=$(sed -n 's/.*Height: *//p' "$work/window.txt")
# the editor (1152 x 724) sits at the bottom of the app's window inside an equal frame
border=$(( (w - 1152) / 2 ))
ex=$(( x + border )) ey=$(( y + h - 724 - border ))

at() { awk -v ex=$ex -v ey=$ey -v x="$1" -v y="$2" 'BEGIN { printf "%d %d\n", ex + x * 1152 / 1595, ey + y * 724 / 1003 }'; }
shoot() { # NAME: the editor and what a menu covers below and right of it
    sleep 1
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop "1152x724+$ex+$ey" +repage "$root/docs/$1"
    echo "docs/$1"
}

xdotool mousemove $(at 1524 73) click 1 # the SCRUBE segment of the view switch
sleep 1

# slot 1's menu
xdotool mousemove $(at 407 303) click 3
shoot gramolux-slot-menu.png
xdotool key Escape
sleep 1

# the curve editor's menu with the shape list open: Shapes is the fifth row
xdotool mousemove 1 1
sleep 1
import -window root "$work/before.png"
xdotool mousemove $(at 500 420) click 3
sleep 1
import -window root "$work/menu.png"
box=$(python3 "$root/tests/hosts/popup-shot.py" box "$work/before.png" "$work/menu.png")
set -- $box
rows=$(python3 "$root/tests/hosts/popup-shot.py" rows "$work/menu.png" $box | grep -v separator | sed -n 4p | cut -d' ' -f1)
xdotool mousemove $(( $1 + $3 / 2 )) "$rows"
sleep 1
shoot gramolux-curve-menu-shapes.png
xdotool key Escape Escape
