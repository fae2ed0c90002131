#!/usr/bin/env bash
# Builds the fuzz programs of tests/fuzz with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs each for SECONDS (default 30) on a scratch copy of its seed corpus, so the
# committed corpus only grows by hand. Fails when any program finds a crash; the input that
# caused it is left in build-fuzz/findings/<program>/.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
clang=clang++-16

# llvm-16 brings the symbolizer that turns a finding's stack into files and lines.
scripts/install-deps.sh clang-16 libclang-rt-16-dev llvm-16

if [ ! -f build-fuzz/build.ninja ]; then
  # -O1 as libFuzzer recommends: quick enough to explore, still readable in a report.
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DVORLANE_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
fi
cmake --build build-fuzz --target fuzzers -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
failed=()
for source in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  work="build-fuzz/runs/$name"
  findings="build-fuzz/findings/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$findings"
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -r "tests/fuzz/corpus/$name/." "$work/corpus/"
  fi
  echo "== $name: ${seconds}s"
  if ! "build-fuzz/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    failed+=("$name")
  else
    grep -E '^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)' "$work/log" || tail -n 3 "$work/log"
  fi
done

if ((${#failed[@]})); then
  echo "Fuzzing found crashes in: ${failed[*]} (inputs in build-fuzz/findings/)"
  exit 1
fi
echo "Fuzzing found nothing in $(ls tests/fuzz/fuzz_*.cpp | wc -l) programs"
