#!/bin/sh
# The Standalone app on a virtual display opens the skinned editor at
# 1152 x 724: a screenshot of its window must match the headless snapshot of
# the same editor, not a blank window or JUCE's generic slider list.
# Usage: standalone-window.sh STANDALONE SNAPSHOT_TOOL WORK_DIR
set -u
app="$1" snapshot="$2" work="$3"
fail() { echo "FAIL: $*"; exit 1; }
for tool in xvfb-run xwininfo import compare convert; do
    command -v $tool >/dev/null || fail "$tool not found (packages xvfb, x11-utils, imagemagick)"
done
[ -x "$app" ] || fail "$app not built"

rm -rf "$work"
mkdir -p "$work/home"
"$snapshot" --out "$work/expected.png" || fail "gramolux-snapshot failed"

# the app's audio device is JACK-less ALSA-less here; it opens its window anyway
cat > "$work/shoot.sh" <<SHOT
#!/bin/sh
"$app" > "$work/app.log" 2>&1 &
app_pid=\$!
for i in \$(seq 1 60); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Gramolux"' && break
    sleep 0.5
done
sleep 3
id=\$(xwininfo -root -tree | grep '"Gramolux"' | grep -o '0x[0-9a-f]*' | head -1)
xwininfo -id "\$id" > "$work/window.txt"
import -window root "$work/screen.png"
kill \$app_pid
wait \$app_pid 2>/dev/null
exit 0
SHOT
HOME="$work/home" xvfb-run -a -s "-screen 0 1600x1100x24" sh "$work/shoot.sh"
[ -s "$work/screen.png" ] || fail "no screenshot (app log: $(cat "$work/app.log" 2>/dev/null))"
cat "$work/window.txt"

x=$(sed -n 's/.*Absolute upper-left X: *//p' "$work/window.txt")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' "$work/window.txt")
w=$(sed -n 's/.*Width: *//p' "$work/window.txt")
h=$(sed -n 's/.*Height: *//p' "$work/window.txt")
[ -n "$w" ] || fail "the Standalone opened no window named Gramolux"
echo "INFO window at $x,$y size ${w}x$h"
# the app's window frames the editor with an equal border on each side and its own bar on top
border=$(( (w - 1152) / 2 ))
[ "$border" -ge 0 ] && [ "$border" -le 8 ] && [ $(( w - 2 * border )) -eq 1152 ] \
  || fail "window is $w wide: no 1152-wide editor inside a thin frame"
[ "$h" -ge $(( 724 + 2 * border )) ] || fail "window is $h high, the editor needs 724"
echo "PASS: the window holds a 1152 x 724 editor (frame $border px)"

# the editor fills the bottom of the window, inside the frame; above it sits the app's own bar
convert "$work/screen.png" -crop "1152x724+$((x + border))+$((y + h - 724 - border))" +repage "$work/editor.png"
rmse=$(compare -metric RMSE "$work/editor.png" "$work/expected.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
echo "INFO normalised RMSE against the headless snapshot: $rmse"
awk "BEGIN { exit !($rmse < 0.05) }" || fail "the window does not show the skinned editor"
echo "PASS: the window shows the skinned editor"
