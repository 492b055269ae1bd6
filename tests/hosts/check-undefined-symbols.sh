#!/bin/sh
# A plug-in binary with undefined symbols links fine and then fails to load in
# every host. Usage: check-undefined-symbols.sh PLUGIN.so
set -u
binary="$1"
[ -f "$binary" ] || { echo "FAIL: $binary not found"; exit 1; }

report=$(ldd -r "$binary" 2>&1)
status=$?
problems=$(printf '%s\n' "$report" | grep -E 'undefined symbol|not found')
if [ $status -ne 0 ] || [ -n "$problems" ]; then
    printf '%s\n' "$report"
    echo "FAIL: ldd -r $binary (exit $status)"
    exit 1
fi
echo "PASS: every symbol of $binary resolves ($(printf '%s\n' "$report" | wc -l) libraries)"
