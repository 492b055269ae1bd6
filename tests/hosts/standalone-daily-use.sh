#!/bin/bash
# The Standalone used the way a new user uses it, on a virtual display driven
# by synthetic mouse and keys: typing values into labels, a small window, a
# state saved and restored with the window open, the SCRUBE view's switch,
# fader and curve, the sample dialog over two sessions and a long sample name
# in a wide window. After each step the window is compared with the headless
# snapshot of the editor it should show, or the text on the screen is measured.
# Every check runs even when an earlier one failed; the failures are counted.
# Usage: standalone-daily-use.sh STANDALONE SNAPSHOT_TOOL WORK_DIR
# Screenshots and the expected pictures stay in WORK_DIR.
set -u
app="$1" snapshot="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }

if [ "${DAILY_USE_ON_DISPLAY:-}" != 1 ]; then
    for tool in xvfb-run xwininfo xdotool import compare convert python3; do
        command -v $tool >/dev/null || fail "$tool not found (run scripts/install-host-deps.sh)"
    done
    [ -x "$app" ] || fail "$app not built"
    rm -rf "$work"
    mkdir -p "$work/home" "$work/samples/Breaks"
    # two short sine samples; the second with a name far longer than its field
    python3 - "$work/samples" <<'PY'
import math, struct, sys, wave
for name in ("Breaks/loop.wav", "An extraordinarily long sample name that never seems to end at all.wav"):
    with wave.open(sys.argv[1] + "/" + name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i * 0.05))) for i in range(22050)))
PY
    # wider than the largest window the steps ask for (1601 wide plus its frame)
    HOME="$work/home" DAILY_USE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1700x1200x24" bash "$0" "$app" "$snapshot" "$work"
    exit $?
fi

# --- on the virtual display from here on
failures=0
check() { # CONDITION_EXIT_CODE WHAT DETAIL
    if [ "$1" -eq 0 ]; then echo "PASS $2 ($3)"; else echo "FAIL $2 ($3)"; failures=$((failures + 1)); fi
    [ "$1" -eq 0 ]
}
measure() { python3 "$here/daily-use-shot.py" "$@"; }
long_sample="$work/samples/An extraordinarily long sample name that never seems to end at all.wav"

app_pid=
start_app() {
    "$app" >> "$work/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 1 60); do
        xwininfo -root -tree 2>/dev/null | grep -q '"Gramolux"' && break
        sleep 0.5
    done
    id=$(xwininfo -root -tree | grep '"Gramolux"' | grep -o '0x[0-9a-f]*' | head -1)
    [ -n "$id" ] || fail "the Standalone opened no window named Gramolux"
    sleep 3
    xdotool windowmove "$id" 0 0
    sleep 1
    geometry
}
stop_app() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    app_pid=
}
trap stop_app EXIT

# where the window is, and the editor in it: at the bottom, inside an equal
# frame, under the app's own bar and notice (measured once, at 1152 x 724)
border= chrome=
geometry() {
    xwininfo -id "$id" > "$work/window.txt"
    x=$(sed -n 's/.*Absolute upper-left X: *//p' "$work/window.txt")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' "$work/window.txt")
    w=$(sed -n 's/.*Width: *//p' "$work/window.txt")
    h=$(sed -n 's/.*Height: *//p' "$work/window.txt")
    if [ -z "$border" ]; then
        border=$(( (w - 1152) / 2 ))
        chrome=$(( h - 724 - border ))
    fi
    ew=$(( w - 2 * border )) eh=$(( h - chrome - border ))
    ex=$(( x + border )) ey=$(( y + chrome ))
}
resize_editor() { # WIDTH HEIGHT of the editor
    xdotool windowsize "$id" $(( $1 + 2 * border )) $(( $2 + chrome + border ))
    sleep 2
    geometry
    echo "INFO editor now ${ew}x$eh"
}

# design space (1595 x 1003) to the screen
at() { # X Y
    awk -v ex=$ex -v ey=$ey -v x="$1" -v y="$2" -v W=$ew -v H=$eh \
        'BEGIN { printf "%d %d\n", ex + x * W / 1595, ey + y * H / 1003 }'
}
box() { # X Y W H INSET -> screen box "x y w h", shrunk by INSET pixels on each side
    awk -v ex=$ex -v ey=$ey -v x="$1" -v y="$2" -v w="$3" -v h="$4" -v i="$5" -v W=$ew -v H=$eh 'BEGIN {
        sx = W / 1595; sy = H / 1003
        printf "%d %d %d %d\n", ex + x * sx + i, ey + y * sy + i, w * sx - 2 * i, h * sy - 2 * i }'
}
click_at() { xdotool mousemove $(at "$1" "$2") click 1; sleep 1; }
taskbar_next() { click_at $(awk 'BEGIN { print 535.6 + 484.8 + 19.8, 33.5 + 21.85 }'); }
taskbar_previous() { click_at $(awk 'BEGIN { print 535.6 + 443.4 + 20.65, 33.5 + 21.85 }'); }
scrube_segment() { click_at 1524 73; }
live_segment() { click_at 1457 73; }

shoot() { # NAME: the screen with the pointer out of the way, and the editor cut from it
    xdotool mousemove 1 1
    sleep 1
    import -window root "$work/$1.png"
    convert "$work/$1.png" -crop "${ew}x${eh}+$ex+$ey" +repage "$work/$1-editor.png"
}
expect() { # NAME SNAPSHOT_OPTIONS...: the editor it should be, at the window's size
    local name="$1"
    shift
    "$snapshot" --out "$work/expected-$name.png" --size "${ew}x$eh" "$@" > /dev/null \
        || { echo "FAIL gramolux-snapshot $name $*"; failures=$((failures + 1)); }
}
# the same editor differs by about 0.0002; one changed label by 0.002 or more
shows() { # SHOT EXPECTED WHAT [X Y W H: only that design area]
    local rmse attempt crop=""
    local a="$work/$1-editor.png" b="$work/expected-$2.png"
    if [ $# -ge 7 ]; then
        set -- "$1" "$2" "$3" $(box "$4" "$5" "$6" "$7" 0)
        crop="$6x$7+$(( $4 - ex ))+$(( $5 - ey ))"
        convert "$b" -crop "$crop" +repage "$work/expected-$2-part.png"
        b="$work/expected-$2-part.png"
    fi
    for attempt in 1 2 3; do
        if [ -n "$crop" ]; then
            convert "$work/$1-editor.png" -crop "$crop" +repage "$work/$1-part.png"
            a="$work/$1-part.png"
        fi
        rmse=$(compare -metric RMSE "$a" "$b" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
        awk "BEGIN { exit !($rmse < 0.01) }" && break
        [ $attempt -lt 3 ] && shoot "$1" # a busy machine may take a moment to repaint
    done
    awk "BEGIN { exit !($rmse < 0.01) }"
    check $? "$3" "normalised RMSE $rmse against the snapshot $2"
}

# A file dialog (JUCE's own; no desktop dialogs here): its file box is at the
# bottom, above the buttons. Types a path there; a folder opens, a file is chosen.
dialog_window() { # TITLE -> window id, once it is open
    local found
    for _ in $(seq 1 20); do
        found=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.3
    done
    return 1
}
dialog_type() { # TITLE PATH
    local dialog geometry_text dx dy dw dh
    dialog=$(dialog_window "$1") || { echo "FAIL the dialog \"$1\" did not open"; failures=$((failures + 1)); return 1; }
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT - 67 )) click 1
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 15 "$2"
    xdotool key Return
    sleep 1
}
dialog_choose() { # TITLE FILE: the folder opens with the first Return, the file goes with the second
    dialog_type "$1" "$2" || return 1
    xdotool search --name "^$1\$" > /dev/null 2>&1 && xdotool key Return
    sleep 1.5
}
dialog_shot() { # TITLE NAME: the dialog's own pixels
    local dialog
    dialog=$(dialog_window "$1") || return 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove 1 1
    sleep 1
    import -window root "$work/$2.png"
    convert "$work/$2.png" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$work/$2-dialog.png"
}
standalone_menu() { # ITEM: 2 save state, 3 load state (the Options menu under the window's button)
    xdotool mousemove $(( x + 38 )) $(( y + 15 )) click 1
    sleep 1
    case "$1" in
        2) xdotool mousemove $(( x + 126 )) $(( y + 57 )) click 1 ;;
        3) xdotool mousemove $(( x + 126 )) $(( y + 80 )) click 1 ;;
    esac
    sleep 1
}
type_into_label() { # X Y W (the label's design box, 20 high) TEXT [no-return]
    xdotool mousemove $(at "$(awk -v x="$1" -v w="$3" 'BEGIN { print x + w / 2 }')" "$(( $2 + 10 ))") click --repeat 2 --delay 80 1
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 30 "$4"
    [ "${5:-}" = no-return ] || xdotool key Return
    sleep 0.5
}

# the value labels the LIVE view shows with both turntables synced: design x, y, width (all 20 high)
labels="speed:230:224:144 refresh:1221.5:224:143 shape:552.5:510:71 depth:692.5:509:71 mode:831.5:509:71
offset:971.5:510:71 pitch:351.5:694:71 distort:691:695:70 bitcrush:1030:694:70 degrade:1369:694:70
lopass:351.5:874:71 hipass:690.5:874:71 comp:1029.5:874:71 limit:1368.5:874:71 input:133:930:71 mix:576:930:71
output:1020:930:70"
typed="--set loPassFreq=2500 --set speedBPM=10 --set mode=2"
# everything below the preset bar, for steps that do not concern its text
body="0 95 1595 908"
# the sample panel above the effects, for steps that concern neither the bar nor typed values
scrube_top="0 95 1595 545"

start_app
echo "INFO window at $x,$y size ${w}x$h; editor ${ew}x$eh at $ex,$ey"
expect default
shoot start
shows start default "the window opens on the Default preset"

# --- a saved state restored with the window open: values and the preset bar come back, next steps from there
for _ in 1 2 3 4 5; do taskbar_next; done
expect preset5 --preset 5
shoot preset5
shows preset5 preset5 "next five times from Default shows 005"
standalone_menu 2
dialog_choose "Save current state" "$work/project-005.state"
[ -s "$work/project-005.state" ]
check $? "the Standalone saved the state" "$work/project-005.state"
taskbar_next
expect preset6 --preset 6
shoot preset6
shows preset6 preset6 "next from 005 shows 006"
standalone_menu 3
dialog_choose "Load a saved state" "$work/project-005.state"
shoot restored
shows restored preset5 "restoring the saved state with the window open shows 005 again, values and name"
taskbar_next
shoot restored-next
shows restored-next preset6 "next after the restore steps from 005 to 006"
# back to 005's values for the steps below, whatever the bar shows
standalone_menu 3
dialog_choose "Load a saved state" "$work/project-005.state"

# --- typing into labels: the text is readable while typed, and what a label shows is what it sets
set -- $(echo "$labels" | tr ' ' '\n' | grep '^lopass:' | tr ':' ' ')
type_into_label "$2" "$3" "$4" "2.5 khz" no-return
shoot typing
read -r field count best <<< "$(measure contrast "$work/typing.png" $(box "$2" "$3" "$4" 20 2))"
[ "$count" -ge 20 ]
check $? "typed text in the Lo Pass field has 7:1 contrast on its field" "field #$field, $count pixels at 7:1, best $best:1"
xdotool key Return
sleep 0.5
set -- $(echo "$labels" | tr ' ' '\n' | grep '^speed:' | tr ':' ' ')
type_into_label "$2" "$3" "$4" "1/8"
set -- $(echo "$labels" | tr ' ' '\n' | grep '^mode:' | tr ':' ' ')
type_into_label "$2" "$3" "$4" "Tape Start"
expect typed --preset 5 $typed
shoot typed
shows typed typed "\"2.5 khz\", \"1/8\" and \"Tape Start\" typed into Lo Pass, Speed and Mode set 2500 Hz, 1/8 and Tape Start" $body

# --- a small window shows what the headless editor shows at that size (whose
# labels the unit tests measure for ellipses and legibility)
resize_editor 801 504
expect typed-small --preset 5 $typed
shoot small
shows small typed-small "the window at ${ew}x$eh shows the same editor as the snapshot" $body
resize_editor 1152 724

# --- the SCRUBE view: mix shows 100 % whatever it holds, the lit segment keeps the view, a released handle is plain
set -- $(echo "$labels" | tr ' ' '\n' | grep '^mix:' | tr ':' ' ')
type_into_label "$2" "$3" "$4" "0"
scrube_segment
expect scrube-mix100 --preset 5 $typed --set mix=100 --view scrube
expect scrube --preset 5 $typed --set mix=0 --view scrube
shoot scrube
shows scrube scrube-mix100 "in SCRUBE the mix label reads as at 100 % while mix holds 0" 576 930 71 20
scrube_segment
shoot scrube-again
shows scrube-again scrube "clicking the lit SCRUBE segment keeps the SCRUBE view" $scrube_top \
    || scrube_segment # back to SCRUBE for the steps below
# the curve's end point at x 1, y 1 (top right of the plot, 10 px inside the
# curve editor) dragged down and back up past its top: the curve ends as it was
set -- $(awk -v ex=$ex -v ey=$ey -v W=$ew -v H=$eh 'BEGIN {
    printf "%d %d\n", ex + (375.5 + 844) * W / 1595 - 10, ey + 354.5 * H / 1003 + 10 }')
xdotool mousemove "$1" "$2" mousedown 1
sleep 0.3
xdotool mousemove "$1" $(( $2 + 30 ))
sleep 0.3
xdotool mousemove "$1" $(( $2 - 4 ))
sleep 0.3
xdotool mouseup 1
shoot curve-clicked
# only the handle's middle: one handle is too few pixels to tell in the whole editor,
# and the released point keeps its selection ring (Delete removes it), so the
# fill inside the ring is what must be back to its resting colour
shows curve-clicked scrube "a curve handle dragged and released is back in its resting colour" 1204 366 6 6

# --- the sample dialog remembers its folder, in the session and in the next one
click_at 185 441
dialog_choose "Select an audio sample to load" "$work/samples/Breaks/loop.wav"
expect loop --preset 5 $typed --set mix=0 --view scrube --sample 1="$work/samples/Breaks/loop.wav"
shoot loop
shows loop loop "the sample chosen in the dialog is loaded" $scrube_top
reopened() { # NAME: the dialog opened again, against the same dialog sent to the Breaks folder
    click_at 185 441
    dialog_shot "Select an audio sample to load" "$1-opened"
    dialog_type "Select an audio sample to load" "$work/samples/Breaks"
    dialog_shot "Select an audio sample to load" "$1-breaks"
    xdotool key Escape
    sleep 0.5
    # the folder box and the file list (the file box below gains the focus when typed into)
    for shot in opened breaks; do
        convert "$work/$1-$shot-dialog.png" -gravity North -crop "100%x75%+0+0" +repage "$work/$1-$shot-list.png"
    done
    rmse=$(compare -metric RMSE "$work/$1-opened-list.png" "$work/$1-breaks-list.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    echo "INFO dialog opened vs sent to Breaks: normalised RMSE $rmse"
    awk "BEGIN { exit !($rmse < 0.01) }"
}
reopened session1
check $? "the sample dialog opens again in the folder of the last sample" "$work/session1-opened-dialog.png"
stop_app
start_app
scrube_segment
reopened session2
check $? "after a restart the sample dialog opens in the folder of the last sample" "$work/session2-opened-dialog.png"

# --- a long sample name in a wide window stays on one line
click_at 185 441
dialog_choose "Select an audio sample to load" "$long_sample"
resize_editor 1601 1007
expect long --view scrube --sample 1="$long_sample"
shoot long
shows long long "a long sample name in a ${ew}x$eh window looks as in the snapshot" 53.5 369.5 267 33
name_lines=$(measure lines "$work/long.png" $(box 53.5 369.5 267 33 3))
[ "$name_lines" -eq 1 ]
check $? "the long sample name stays on one line" "$name_lines line(s)"

[ $failures -eq 0 ] && echo "PASS: the Standalone in daily use" || echo "FAIL: $failures check(s)"
[ $failures -eq 0 ]
