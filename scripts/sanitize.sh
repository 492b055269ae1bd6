#!/usr/bin/env bash
# Builds the test suite with a sanitizer and runs it; any report fails the run.
#   bash scripts/sanitize.sh address [gtest filter]   AddressSanitizer + UndefinedBehaviorSanitizer
#                                                     in build-asan/, by default the whole unit suite
#                                                     (both test binaries) but the factory library's
#                                                     loudness checks
#   bash scripts/sanitize.sh thread [gtest filter]    ThreadSanitizer in build-tsan/, by default the
#                                                     tests that drive the audio thread against other threads
#                                                     (and only their files are compiled)
# Only the test target (and what it needs) is built, with less debug information
# than -g: a report's stack needs no more than file and line. AddressSanitizer +
# UBSan build with clang (-gline-tables-only), which compiles JUCE's large module
# files four to five times faster under them than g++ -g; ThreadSanitizer builds
# with g++ -g1 (clang's shared ThreadSanitizer runtime, which the tests' own
# operator new needs, does not start on Linux). The shared compiler cache keeps
# a second run short.
# SANITIZE_JOBS sets the build's parallel jobs and SANITIZE_TEST_JOBS the test
# processes (default: one per core for both). GRAMOLUX_PREBUILT_SKIN names a
# skin/ folder another tree has drawn (CI: build/skin), so the generator is not
# built and run again for the same pictures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root"
kind="${1:?usage: sanitize.sh address|thread [gtest filter]}"
case "$kind" in
  address)
    tree=build-asan
    # everything but the loudness checks of the factory library: they render each of
    # the 184 presets for seconds (a fifth of this stage) through the code paths the
    # shorter tests run here too; the release suite keeps them
    filter="${2:-*-FactoryPresetLevel.*:FactoryLibrary.EveryEffectANameNamesIsClearlyAudible}"
    select=""
    targets=(gramolux-tests gramolux-skinned-tests)
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    debug_info=-gline-tables-only
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitizers/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
    ;;
  thread)
    tree=build-tsan
    filter="${2:-*Thread*:*Concurren*}"
    # the default run compiles only the test files that hold such tests (a third of them)
    select=""
    [ -n "${2:-}" ] || select="Thread|Concurren"
    targets=(gramolux-tests)
    compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
    debug_info=-g1
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp"
    ;;
  *)
    echo "sanitize.sh: the sanitizer is address or thread, not '$kind'" >&2
    exit 1
    ;;
esac
[ "$kind" = thread ] || command -v clang++ >/dev/null ||
  { echo "sanitize.sh: clang++ is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
symbolizer="$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)"
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"
# a tree configured for the other compiler starts afresh (CMake cannot switch in place)
if [ -f "$tree/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:[^=]*=\(.*/\)\?${compilers[1]#*=}\$" "$tree/CMakeCache.txt"; then
  rm -rf "$tree"
fi
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRAMOLUX_SANITIZER="$kind" \
  "${compilers[@]}" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
  -DGRAMOLUX_PREBUILT_SKIN="${GRAMOLUX_PREBUILT_SKIN:-}" \
  -DGRAMOLUX_BUILD_TESTS=ON -DGRAMOLUX_BUILD_BENCHMARKS=OFF -DGRAMOLUX_TEST_SELECT="$select" >/dev/null
cmake --build "$tree" -j"${SANITIZE_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${targets[@]}"

# The tests run in SANITIZE_TEST_JOBS processes (default: one per core), each
# taking its share of the test list; each one's output is kept in its own log.
shards="${SANITIZE_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}"
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" \
    "$tree/tests/gramolux-tests" --gtest_filter="$filter" --gtest_brief=1 >"$tree/tests-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  if wait "${pids[$i]}"; then
    grep -E "^\[(==========|  PASSED  )\]" "$tree/tests-$i.log" | sed "s/^/[$kind $((i + 1))\/$shards] /"
  else
    status=1
    echo "sanitize.sh: $kind, part $((i + 1)) of $shards failed; its output ($tree/tests-$i.log):"
    cat "$tree/tests-$i.log"
  fi
done
# the tests of the skin's lifetime have a binary of their own, with the skin beside it
if [ "$status" -eq 0 ] && [ "$kind" = address ]; then
  "$tree/tests/skinned/gramolux-skinned-tests" --gtest_filter="$filter" --gtest_brief=1 >"$tree/tests-skinned.log" 2>&1 ||
    { status=1; echo "sanitize.sh: $kind, the skinned tests failed; their output ($tree/tests-skinned.log):"; }
  grep -E "^\[(==========|  PASSED  )\]" "$tree/tests-skinned.log" | sed "s/^/[$kind skinned] /"  || true
  [ "$status" -eq 0 ] || cat "$tree/tests-skinned.log"
fi
exit "$status"
