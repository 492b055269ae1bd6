#!/bin/bash
# The taskbar's two pop-ups in a real window: the Standalone on a virtual
# display, driven by synthetic clicks. Each pop-up must appear in the skin's
# menu style (white list, black outline, black text; grey rule in the burger
# menu; grey, unchoosable entries for listed presets without a file in the
# preset list), and choosing an entry must do what it says: the window is then
# compared with the headless snapshot of the expected editor.
# Usage: popups.sh STANDALONE SNAPSHOT_TOOL WORK_DIR
# Screenshots stay in WORK_DIR (dropdown.png, dropdown-inactive.png, burger.png).
set -u
app="$1" snapshot="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

if [ "${POPUPS_ON_DISPLAY:-}" != 1 ]; then
    for tool in xvfb-run xwininfo xdotool import compare convert python3; do
        command -v $tool >/dev/null || fail "$tool not found (run scripts/install-host-deps.sh)"
    done
    [ -x "$app" ] || fail "$app not built"
    rm -rf "$work"
    mkdir -p "$work/home"
    for shot in "default" "preset5 --preset 5" "preset76 --preset 76" "midi-learn --midi-learn awaiting-midi"; do
        set -- $shot
        name="$1"; shift
        HOME="$work/home" "$snapshot" --out "$work/expected-$name.png" "$@" > /dev/null || fail "gramolux-snapshot $name failed"
    done
    HOME="$work/home" POPUPS_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1100x24" bash "$0" "$app" "$snapshot" "$work"
    exit $?
fi

# --- on the virtual display from here on
editorWidth=1152 editorHeight=724
failures=0
check() { # CONDITION_EXIT_CODE WHAT DETAIL
    if [ "$1" -eq 0 ]; then echo "PASS $2 ($3)"; else echo "FAIL $2 ($3)"; failures=$((failures + 1)); fi
}
popup() { python3 "$here/popup-shot.py" "$@"; }

"$app" > "$work/app.log" 2>&1 &
app_pid=$!
trap 'kill $app_pid 2>/dev/null; wait $app_pid 2>/dev/null' EXIT
for _ in $(seq 1 60); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Gramolux"' && break
    sleep 0.5
done
id=$(xwininfo -root -tree | grep '"Gramolux"' | grep -o '0x[0-9a-f]*' | head -1)
[ -n "$id" ] || fail "the Standalone opened no window named Gramolux"
sleep 3
xwininfo -id "$id" > "$work/window.txt"
x=$(sed -n 's/.*Absolute upper-left X: *//p' "$work/window.txt")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' "$work/window.txt")
w=$(sed -n 's/.*Width: *//p' "$work/window.txt")
h=$(sed -n 's/.*Height: *//p' "$work/window.txt")
# the editor sits at the bottom of the app's window inside an equal frame
border=$(( (w - editorWidth) / 2 ))
ex=$(( x + border )) ey=$(( y + h - editorHeight - border ))

# the taskbar: 535.6, 33.5, 524.4 x 43.7 in the editor's 1595 x 1003 design space;
# its children's x spans in its own 524.4 units
centre() { # X_UNITS WIDTH_UNITS -> screen x and y of that taskbar child's centre
    awk -v ex=$ex -v ey=$ey -v u="$1" -v uw="$2" -v W=$editorWidth -v H=$editorHeight 'BEGIN {
        sx = W / 1595; sy = H / 1003
        printf "%d %d\n", ex + (535.6 + u + uw / 2) * sx, ey + (33.5 + 43.7 / 2) * sy }'
}
burger=$(centre 0 45.6) dropdown=$(centre 81.7 361.8) next=$(centre 484.8 39.6)

shoot() { # NAME: the screen with the pointer out of the way, and the editor cut from it
    xdotool mousemove 1 1
    sleep 1
    import -window root "$work/$1.png"
    convert "$work/$1.png" -crop "${editorWidth}x${editorHeight}+$ex+$ey" +repage "$work/$1-editor.png"
}
click() { xdotool mousemove $1 $2 click 1; sleep 1; }
shows() { # SHOT EXPECTED WHAT: the editor in the shot matches a headless snapshot
    local rmse attempt
    # a busy machine may take a moment to repaint: shoot again before giving up
    for attempt in 1 2 3; do
        rmse=$(compare -metric RMSE "$work/$1-editor.png" "$work/expected-$2.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
        # the same editor differs by about 0.0002; a different preset by 0.03
        awk "BEGIN { exit !($rmse < 0.01) }" && break
        [ $attempt -lt 3 ] && shoot "$1"
    done
    awk "BEGIN { exit !($rmse < 0.01) }"
    check $? "$3" "normalised RMSE $rmse against the snapshot $2"
}
menu() { # BEFORE AFTER -> the menu's rectangle; shoots AFTER again while it has not appeared
    local attempt
    for attempt in 1 2 3; do
        popup box "$work/$1.png" "$work/$2.png" 2>/dev/null && return 0
        [ $attempt -lt 3 ] && shoot "$2"
    done
    return 1
}
outlined() { # SHOT BOX...
    local shares
    shares=$(popup outline "$work/$1.png" $2 $3 $4 $5)
    echo "$shares" | awk '{ exit !($1 > 0.9 && $2 > 0.9 && $3 > 0.9) }'
    check $? "$6: white list in a black outline" "dark share of top, left, right edge: $shares"
}

shoot start
shows start default "the window opens on the Default preset"

# --- the preset drop-down: the list from 001, all entries black; choosing 005 loads it
xdotool mousemove $dropdown click 1
shoot dropdown
box=$(menu start dropdown) || fail "the preset list did not open"
echo "INFO preset list at $box"
outlined dropdown $box "preset list"
popup rows "$work/dropdown.png" $box > "$work/dropdown-rows.txt"
rows=$(grep -vc separator "$work/dropdown-rows.txt")
inactive=$(awk '$1 != "separator" && $2 >= 90' "$work/dropdown-rows.txt" | wc -l)
[ "$rows" -ge 20 ] && [ "$inactive" -eq 0 ]
check $? "preset list: the entries from 001 in black text" "$rows rows, $inactive grey"
row5=$(sed -n 5p "$work/dropdown-rows.txt" | cut -d' ' -f1)
set -- $box
click $(( $1 + $3 / 2 )) "$row5"
shoot chose5
shows chose5 preset5 "choosing the fifth entry loads 005 and the label shows its name"

# --- next up to 076: the list then shows 077 to 079, which have no file, in grey
xdotool mousemove $next click --repeat 71 --delay 80 1
shoot at76
shows at76 preset76 "next 71 times from 005 reaches 076"
xdotool mousemove $dropdown click 1
shoot dropdown-inactive
box=$(menu at76 dropdown-inactive) || fail "the preset list did not open again"
popup rows "$work/dropdown-inactive.png" $box > "$work/dropdown-inactive-rows.txt"
# the rows' darkest grey, as a word per row: b(lack) or g(rey)
pattern=$(awk '$1 != "separator" { printf ($2 < 90 ? "b" : ($2 <= 170 ? "g" : "?")) }' "$work/dropdown-inactive-rows.txt")
echo "$pattern" | grep -Eq '^b+gggb+$'
check $? "preset list around 076: three grey entries (077 to 079) between black ones" "rows $pattern"
first_grey=$(awk '$1 != "separator" && $2 >= 90 { print $1; exit }' "$work/dropdown-inactive-rows.txt")
set -- $box
click $(( $1 + $3 / 2 )) "${first_grey:-0}"
shoot grey-clicked
still=$(menu at76 grey-clicked 2>/dev/null)
[ "$still" = "$box" ]
check $? "clicking a grey entry chooses nothing: the list stays open" "list at ${still:-none}"
# Escape closes the list. Shooting parked the pointer in the corner; with no
# window manager the keys go where the pointer is, so it goes back over the list
# first, and a machine too busy to take the key in time gets it again.
set -- $box
over_list="$(( $1 + $3 / 2 )) ${first_grey:-$(( $2 + $4 / 2 ))}"
xdotool mousemove $over_list
sleep 0.5
for attempt in 1 2 3; do
    xdotool key Escape
    shoot after-grey
    popup box "$work/at76.png" "$work/after-grey.png" > /dev/null 2>&1 || break
    echo "INFO the list was still open after Escape $attempt"
    xdotool mousemove $over_list
done
shows after-grey preset76 "after the grey entry and Escape, 076 is still loaded and shown"

# --- the burger menu: undo and redo (redo grey: nothing undone yet), the preset
# entries, the MIDI ones, then the settings, with grey rules between
click $burger
shoot burger
box=$(menu after-grey burger) || fail "the burger menu did not open"
echo "INFO burger menu at $box"
outlined burger $box "burger menu"
popup rows "$work/burger.png" $box > "$work/burger-rows.txt"
pattern=$(awk '{ printf ($1 == "separator" ? "-" : ($2 < 90 ? "b" : "g")) }' "$work/burger-rows.txt")
[ "$pattern" = "bg-bb-bbbb-bb" ]
check $? "burger menu: Undo black and Redo grey, a grey rule, two black entries, a grey rule, four black entries (the fourth a submenu), a grey rule, two black entries" "rows $pattern"
reset=$(awk '$1 != "separator"' "$work/burger-rows.txt" | sed -n 4p | cut -d' ' -f1)
set -- $box
click $(( $1 + $3 / 2 )) "$reset"
shoot reset
shows reset default "\"Reset to Default\" loads the defaults and the label reads Default"

# --- Undo takes the reset back
click $burger
shoot burger-undo
box=$(menu reset burger-undo) || fail "the burger menu did not open for undo"
popup rows "$work/burger-undo.png" $box > "$work/burger-undo-rows.txt"
undo=$(awk '$1 != "separator"' "$work/burger-undo-rows.txt" | sed -n 1p | cut -d' ' -f1)
set -- $box
click $(( $1 + $3 / 2 )) "$undo"
shoot undone
shows undone preset76 "\"Undo\" takes the reset back: 076 is loaded and shown again"

click $burger
shoot burger-again
box=$(menu undone burger-again) || fail "the burger menu did not open again"
popup rows "$work/burger-again.png" $box > "$work/burger-again-rows.txt"
pattern=$(awk '{ printf ($1 == "separator" ? "-" : ($2 < 90 ? "b" : "g")) }' "$work/burger-again-rows.txt")
[ "${pattern:0:2}" = "bb" ]
check $? "after an undo both Undo and Redo are black" "rows $pattern"
learn=$(awk '$1 != "separator"' "$work/burger-again-rows.txt" | sed -n 5p | cut -d' ' -f1)
set -- $box
click $(( $1 + $3 / 2 )) "$learn"
shoot learn
shows learn midi-learn "\"MIDI Learn...\" opens the MIDI learn overlay"

[ $failures -eq 0 ] && echo "PASS: the taskbar's pop-ups in a real window" || echo "FAIL: $failures pop-up check(s)"
[ $failures -eq 0 ]
