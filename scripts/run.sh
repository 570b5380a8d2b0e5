#!/usr/bin/env bash
# Set up, build, and start SAGRINO on the bundled demo knowledge base.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAGRINO_TESTS=OFF -DSAGRINO_BENCH=OFF >/dev/null
cmake --build build
# The build compiles examples/DEMO.SAG to build/DEMO.KBS; start there with it loaded.
cd build
if [ $# -eq 0 ]; then set -- DEMO; fi
exec ./sagrino "$@"
