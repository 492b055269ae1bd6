#!/bin/sh
# The plug-in's editor opened and closed 200 times in our own host while a
# thread runs audio through the plug-in, on a virtual display without a window
# manager. Two runs: one with the system allocator, where the host checks the
# windows, the audio and that resident memory stays flat; one under
# LeakSanitizer, which watches the whole process (host and plug-in) and fails
# on any allocation that nothing points to at exit.
# Usage: editor-cycles.sh HOST_CHECK WORK_DIR VST3 BUNDLE
#        editor-cycles.sh HOST_CHECK WORK_DIR LV2 URI LV2_BUNDLE
set -u
host="$1" work="$2" format="$3" plugin="$4" lv2_bundle="${5:-}"
cycles=200
fail() { echo "FAIL: $*"; exit 1; }
command -v xvfb-run >/dev/null || fail "xvfb-run not found (run scripts/install-host-deps.sh)"
[ -x "$host" ] || fail "$host not built"
lsan="$(gcc -print-file-name=liblsan.so 2>/dev/null)"
[ -f "$lsan" ] || lsan=/usr/lib/x86_64-linux-gnu/liblsan.so.0
[ -f "$lsan" ] || fail "LeakSanitizer runtime not found (package liblsan0)"
suppressions="$(cd "$(dirname "$0")" && pwd)/lsan-host.supp"

rm -rf "$work"
mkdir -p "$work/home"
status=0
run() { # NAME [env assignments...]: one run of the cycles, its log in $work/NAME.log
    name="$1"; shift
    HOME="$work/home" xvfb-run -a -s "-screen 0 1600x1100x24" \
        env "$@" "$host" editor-cycles --format "$format" --plugin "$plugin" \
            ${lv2_bundle:+--lv2-bundle "$lv2_bundle"} --cycles $cycles > "$work/$name.log" 2>&1
    code=$?
    echo "--- $name run (exit $code)"
    cat "$work/$name.log"
    grep -q "^all host checks passed" "$work/$name.log" && [ $code -eq 0 ] || status=1
}
run memory
# LeakSanitizer needs no instrumentation: preloaded, it takes over malloc and new
# for the host and the plug-in it loads, and checks for leaks when the host exits.
# The slow unwinder gives whole stacks, which the suppressions need.
run leaks LD_PRELOAD="$lsan" \
    LSAN_OPTIONS="exitcode=23:fast_unwind_on_malloc=0:suppressions=$suppressions:print_suppressions=0:log_path=$work/lsan-report"
for report in "$work"/lsan-report.*; do
    [ -e "$report" ] && { cat "$report"; status=1; echo "FAIL: LeakSanitizer found leaks"; }
done
[ $status -eq 0 ] && echo "PASS: $cycles editor cycles in the $format with audio running, memory flat, no leaks" \
                  || echo "FAIL: editor cycles in the $format"
exit $status
