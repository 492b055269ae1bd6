#!/usr/bin/env bash
# Renders the README's pictures of the editor into docs/ with gramolux-snapshot.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root"
cmake --build build --target gramolux-snapshot -j"$(nproc)"
mkdir -p docs
build/tools/gramolux-snapshot --out docs/gramolux-live.png --preset 5 --view live
build/tools/gramolux-snapshot --out docs/gramolux-scrube.png --preset 5 --view scrube
