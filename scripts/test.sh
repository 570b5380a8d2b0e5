#!/usr/bin/env bash
# Set up, build, and run every test: the shipped build, then memory models
# 1 and 3 under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

for model in 1 3; do
  dir=build-test-m$model
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSAGRINO_MEMORY_MODEL=$model \
        -DSAGRINO_SANITIZE=ON -DSAGRINO_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== memory model $model (sanitizers) =="
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

# The fuzz harnesses: built with clang, each run for 30 seconds on its
# corpus, all at once; any finding fails.
echo "== fuzz harnesses =="
bash fuzz/run.sh 30 build-fuzz
