#!/usr/bin/env bash
# The README's test command: installs what is missing, builds, runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
# the benchmarks are not needed to test; CI builds them after the sanitizer runs
# (.ci/run), and scripts/build.sh builds them by default
start=$SECONDS
bash scripts/build.sh -DGRAMOLUX_BUILD_TESTS=ON -DGRAMOLUX_BUILD_BENCHMARKS=OFF
echo "test.sh: build took $((SECONDS - start)) s"
start=$SECONDS
cd build
# two tests at a time on two cores; the host tests take turns (tests/hosts/CMakeLists.txt)
ctest --output-on-failure --timeout 1200 -j"$(nproc 2>/dev/null || echo 2)"
echo "test.sh: ctest took $((SECONDS - start)) s"
