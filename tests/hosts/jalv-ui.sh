#!/bin/bash
# The LV2's own editor in jalv.gtk3 on a virtual display, with JACK on the
# dummy backend: a screenshot must show the skinned editor (compared with the
# headless snapshot of the same editor) in a 1152 x 724 window of its own.
# Usage: jalv-ui.sh LV2_BUNDLE URI SNAPSHOT_TOOL WORK_DIR
set -u
bundle="$1" uri="$2" snapshot="$3" work="$4"
fail() { echo "FAIL: $*"; exit 1; }
for tool in jackd jalv.gtk3 jack_lsp xvfb-run xwininfo import compare convert; do
    command -v $tool >/dev/null || fail "$tool not found (run scripts/install-host-deps.sh)"
done
[ -d "$bundle" ] || fail "$bundle not built"
bundle="$(cd "$bundle" && pwd)"

rm -rf "$work"
mkdir -p "$work/home"
"$snapshot" --out "$work/expected.png" || fail "gramolux-snapshot failed"
export JACK_DEFAULT_SERVER="gramolux-test" JACK_NO_START_SERVER=1
export LV2_PATH="$(dirname "$bundle")" HOME="$work/home"

jackd --no-realtime -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
jack_pid=$!
trap 'kill $jack_pid 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 1 100); do jack_lsp 2>/dev/null | grep -q system:playback_1 && break; sleep 0.1; done
jack_lsp 2>/dev/null | grep -q system:playback_1 || fail "jackd (dummy backend) did not start"

cat > "$work/shoot.sh" <<SHOT
#!/bin/sh
jalv.gtk3 -n gramolux-ui "$uri" > "$work/jalv.log" 2>&1 &
jalv_pid=\$!
for i in \$(seq 1 60); do
    xwininfo -root -tree 2>/dev/null | grep -q '1152x724' && break
    sleep 0.5
done
sleep 3
xwininfo -root -tree > "$work/tree.txt"
import -window root "$work/screen.png"
kill \$jalv_pid
wait \$jalv_pid 2>/dev/null
exit 0
SHOT
xvfb-run -a -s "-screen 0 1600x1100x24" sh "$work/shoot.sh"
[ -s "$work/screen.png" ] || fail "no screenshot (jalv log: $(cat "$work/jalv.log"))"

# the editor's own X window: 1152x724 at an absolute position (+x+y, the second pair)
line=$(grep -m1 ' 1152x724+' "$work/tree.txt")
[ -n "$line" ] || { cat "$work/jalv.log"; fail "jalv.gtk3 shows no 1152 x 724 editor window"; }
echo "INFO $line"
position=$(echo "$line" | grep -o '1152x724+[-0-9]*+[-0-9]*  *+[-0-9]*+[-0-9]*' | awk '{print $2}')
x=$(echo "$position" | cut -d+ -f2) y=$(echo "$position" | cut -d+ -f3)
echo "PASS: jalv.gtk3 opens the editor at 1152 x 724 (at $x,$y)"

convert "$work/screen.png" -crop "1152x724+$x+$y" +repage "$work/editor.png"
rmse=$(compare -metric RMSE "$work/editor.png" "$work/expected.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
echo "INFO normalised RMSE against the headless snapshot: $rmse"
awk "BEGIN { exit !($rmse < 0.05) }" || fail "the jalv window does not show the skinned editor"
echo "PASS: the LV2 UI shows the skinned editor"
