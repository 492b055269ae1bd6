#!/bin/sh
# The community's plug-in validator at strictness 10, GUI tests included (it
# opens, resizes and closes the editor) under a virtual display.
# Usage: pluginval.sh PLUGIN_BUNDLE WORK_DIR
# Exits 77 (skipped) when the validator is not on this machine.
set -u
bundle="$1" work="$2"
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
HOME="$work/home" xvfb-run -a -s "-screen 0 1600x1100x24" \
    "$pluginval" --strictness-level 10 --timeout-ms 600000 --validate "$bundle" > "$work/pluginval.log" 2>&1
status=$?
cat "$work/pluginval.log"
grep -q "SUCCESS" "$work/pluginval.log" || status=1
[ $status -eq 0 ] && echo "PASS: pluginval strictness 10 on $bundle" || echo "FAIL: pluginval on $bundle (exit $status)"
exit $status
