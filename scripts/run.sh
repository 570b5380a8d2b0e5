#!/usr/bin/env bash
# Set up, build, and start SAGRINO on the bundled demo knowledge base.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# -U: the memory model the build defaults to (3), also in a build directory
# configured earlier with another one.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -USAGRINO_MEMORY_MODEL \
      -DSAGRINO_TESTS=OFF -DSAGRINO_BENCH=OFF >/dev/null
cmake --build build
# The build compiles examples/DEMO.SAG to build/DEMO.KBS; start there with it loaded.
cd build
if [ $# -eq 0 ]; then set -- DEMO; fi
exec ./sagrino "$@"
