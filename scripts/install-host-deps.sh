#!/bin/sh
# Installs the real hosts that the host tests (tests/hosts) load the plug-in
# in, when they are missing: Ardour 7 (ardour7-lua, ardour-vst3-scanner),
# jalv with a JACK server and its example clients, the LV2 tools, and a
# virtual display with screenshot and synthetic-click tools for the editor
# checks, LeakSanitizer's runtime for the editor open/close cycles, and
# LV2's own core bundles (lv2-dev) that users' machines have installed.
# Debian 12; needs root (or sudo).
set -eu

packages="ardour jalv jackd2 lilv-utils lv2-dev xvfb xauth x11-utils imagemagick xdotool liblsan0"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing host test packages:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# jackd2 asks about real-time priority; the tests run JACK without it
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
