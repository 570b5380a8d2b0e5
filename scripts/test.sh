#!/usr/bin/env bash
# Set up, build, and run every test: the shipped build, memory models 1 and 3
# under AddressSanitizer and UndefinedBehaviorSanitizer, then Release builds
# with GCC and with Clang. Warnings are errors here (SAGRINO_WERROR).
# JOBS=n limits the parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}
sanitizer_env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
               LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp)

# The shipped build, at the memory model the build defaults to.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -USAGRINO_MEMORY_MODEL \
      -DSAGRINO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
# The web load test's memory check means something only without sanitizers.
echo "== shipped build: web load =="
ctest --test-dir build -R '^web\.load$' --output-on-failure

for model in 1 3; do
  dir=build-test-m$model
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSAGRINO_MEMORY_MODEL=$model \
        -DSAGRINO_SANITIZE=ON -DSAGRINO_BENCH=OFF -DSAGRINO_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== memory model $model (sanitizers) =="
  env "${sanitizer_env[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

# What a user builds: optimised, with either compiler.
for compiler in gcc clang; do
  dir=build-release-$compiler
  cxx=g++
  [ "$compiler" = clang ] && cxx=clang++
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$cxx \
        -DSAGRINO_BENCH=OFF -DSAGRINO_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== Release, $compiler =="
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

# The fuzz harnesses: built with clang, each run for 30 seconds on its
# corpus, at most JOBS at once; any finding fails.
echo "== fuzz harnesses =="
FUZZ_JOBS=$jobs bash fuzz/run.sh 30 build-fuzz
