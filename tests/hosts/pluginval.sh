#!/bin/sh
# The community's plug-in validator at strictness 10, GUI tests included (it
# opens, resizes and closes the editor) under a virtual display.
# Usage: pluginval.sh VST3_BUNDLE WORK_DIR
#        pluginval.sh LV2_BUNDLE WORK_DIR LV2_URI
# An LV2 is named by its URI, not by a path: given the bundle folder the
# validator asks its other formats (LADSPA takes it) and finds nothing. Its LV2
# host looks in ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 only (LV2_PATH is
# ignored), so the bundle is linked into the throwaway home's ~/.lv2.
# Exits 77 (skipped) when the validator is not on this machine.
set -u
bundle="$1" work="$2" uri="${3:-}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# beside the project checkout, as on the team's machines and in CI
pluginval=""
for candidate in "$root/../shared/tools/pluginval" "$root/../../shared/tools/pluginval"; do
    [ -x "$candidate" ] && pluginval="$candidate" && break
done
if [ -z "$pluginval" ]; then
    echo "SKIP: pluginval not found in ../shared/tools"
    exit 77
fi
command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run not found (package xvfb)"; exit 1; }
[ -e "$bundle" ] || { echo "FAIL: $bundle not built"; exit 1; }

rm -rf "$work"
mkdir -p "$work/home"
target="$bundle"
if [ -n "$uri" ]; then
    mkdir -p "$work/home/.lv2"
    ln -s "$(cd "$bundle" && pwd)" "$work/home/.lv2/$(basename "$bundle")"
    target="$uri"
fi
HOME="$work/home" xvfb-run -a -s "-screen 0 1600x1100x24" \
    "$pluginval" --strictness-level 10 --timeout-ms 600000 --validate "$target" > "$work/pluginval.log" 2>&1
status=$?
cat "$work/pluginval.log"
# a path it cannot read is "validated" with no plug-in in it
grep -q "^Num plugins found: 1" "$work/pluginval.log" || { echo "FAIL: pluginval did not find the plug-in"; status=1; }
grep -q "Starting tests in: pluginval / Editor" "$work/pluginval.log" || { echo "FAIL: pluginval ran no editor tests"; status=1; }
grep -q "SUCCESS" "$work/pluginval.log" || status=1
[ $status -eq 0 ] && echo "PASS: pluginval strictness 10 on $target" || echo "FAIL: pluginval on $target (exit $status)"
exit $status
