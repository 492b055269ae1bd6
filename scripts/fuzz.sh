#!/usr/bin/env bash
# Runs one libFuzzer target for a while, then merges the inputs that reached
# new code into the kept corpus (fuzz/corpus/<target>), which ctest replays.
#   bash scripts/fuzz.sh state|preset|audio [SECONDS]     default 1200 s
# Builds build-fuzz/ with clang first (ASan + UBSan + libFuzzer). Run it under
# `nice`: it keeps one core busy. A crash stops the run and leaves the input in
# build-fuzz/artifacts/<target>/; the merge then is not done.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root"
target="${1:?usage: fuzz.sh state|preset|audio [seconds]}"
seconds="${2:-1200}"
case "$target" in
  state | preset | audio) ;;
  *)
    echo "fuzz.sh: the target is state, preset or audio, not '$target'" >&2
    exit 1
    ;;
esac

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DGRAMOLUX_BUILD_FUZZERS=ON -DGRAMOLUX_BUILD_TESTS=OFF \
    -DGRAMOLUX_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "gramolux-fuzz-$target"

fuzzer="build-fuzz/fuzz/gramolux-fuzz-$target"
work="build-fuzz/work/$target"
artifacts="build-fuzz/artifacts/$target/"
mkdir -p "$work" "$artifacts"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"

# the new inputs go to the work folder; the kept corpus is only read
"$fuzzer" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 -artifact_prefix="$artifacts" \
  "$work" "fuzz/corpus/$target"

# Keep only inputs that reach code the kept corpus does not, smallest first.
# Counted by edges alone (no hit counts), so the kept corpus stays at tens of
# files rather than one per loop count.
before=$(find "fuzz/corpus/$target" -type f | wc -l)
"$fuzzer" -merge=1 -use_counters=0 "fuzz/corpus/$target" "$work"
after=$(find "fuzz/corpus/$target" -type f | wc -l)
echo "fuzz.sh: $target corpus $before -> $after files"
