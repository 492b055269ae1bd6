#!/bin/sh
# The URI inside the LV2 binary must be the one its .ttl files declare, or no
# LV2 host can instantiate the plug-in. Usage: check-lv2-uri.sh BUNDLE URI HOST_CHECK
set -u
bundle="$1" uri="$2" host_check="$3"

command -v lv2ls >/dev/null || { echo "FAIL: lv2ls not found (package lilv-utils; run scripts/install-host-deps.sh)"; exit 1; }
binary=$(find "$bundle" -maxdepth 1 -name '*.so' | head -n 1)
[ -n "$binary" ] || { echo "FAIL: no .so in $bundle"; exit 1; }

ttl_uris=$(LV2_PATH="$(dirname "$bundle")" lv2ls)
binary_uri=$("$host_check" lv2-binary-uri --binary "$binary") || { echo "FAIL: cannot read the URI from $binary"; exit 1; }
echo "configured URI: $uri"
echo ".ttl URI(s):    $ttl_uris"
echo "binary URI:     $binary_uri"

[ "$ttl_uris" = "$uri" ] || { echo "FAIL: the bundle's .ttl files do not declare exactly $uri"; exit 1; }
[ "$binary_uri" = "$uri" ] || { echo "FAIL: the binary reports $binary_uri, its .ttl says $uri"; exit 1; }
echo "PASS: binary and .ttl agree on $uri"
