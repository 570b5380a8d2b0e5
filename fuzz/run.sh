#!/usr/bin/env bash
# Builds the harnesses with clang and runs each for a while on its corpus,
# as many at once as there are processors; a crash, sanitizer report,
# failed property, hang, leak or runaway allocation in any of them fails
# the run.
#   [FUZZ_JOBS=n] fuzz/run.sh [SECONDS [BUILD_DIR [HARNESS...]]]
# FUZZ_JOBS (else JOBS, else every processor) caps the harnesses running at
# once and the build's jobs, for shared machines and CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${2:-$root/build-fuzz}
shift $(( $# < 2 ? $# : 2 ))
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(kbs sag val msg msgsrc hlp hlpsrc item expr keys program web)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSAGRINO_FUZZ=ON -DSAGRINO_TESTS=OFF -DSAGRINO_BENCH=OFF >/dev/null
slots=${FUZZ_JOBS:-${JOBS:-$(nproc)}}
[[ "$slots" =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_JOBS must be a positive number" >&2; exit 2; }
cmake --build "$build" -j "$slots"
# The web harness is built only where the web server is (Boost).
if [ ! -x "$build/fuzz/fuzz_web" ]; then
  kept=()
  for h in "${harnesses[@]}"; do [ "$h" = web ] && echo "fuzz_web not built (no Boost): skipped" || kept+=("$h"); done
  harnesses=("${kept[@]}")
fi
# Seeds from the project's own files, as this build compiled them.
bash "$root/fuzz/seeds.sh" "$build" "$build/seeds"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  mkdir -p "$out/$h/new"
  dict=$root/fuzz/dict/$h.dict
  [ "$h" = item ] && dict=$root/fuzz/dict/sag.dict
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -malloc_limit_mb=1024
        -print_final_stats=1 -artifact_prefix="$out/$h/")
  [ -f "$dict" ] && args+=(-dict="$dict")
  corpora=("$out/$h/new" "$build/seeds/$h")
  [ -d "$root/fuzz/corpus/$h" ] && corpora+=("$root/fuzz/corpus/$h")
  (
    status=0
    "$build/fuzz/fuzz_$h" "${args[@]}" "${corpora[@]}" >"$out/$h/log" 2>&1 || status=$?
    echo "$status" >"$out/$h/status"
  ) &
done
wait

failed=0
for h in "${harnesses[@]}"; do
  status=$(cat "$out/$h/status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$h/log")
  cov=$(grep -Eo 'cov: [0-9]+' "$out/$h/log" | tail -1)
  findings=$(find "$out/$h" -maxdepth 1 -type f -name '*-*' ! -name 'slow-unit-*' | wc -l)
  printf '%-8s %10s runs  %-10s %s\n' "$h" "${runs:-?}" "${cov:-cov: ?}" \
    "$([ $status -eq 0 ] && [ "$findings" -eq 0 ] && echo ok || echo FAILED)"
  if [ $status -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    grep -E 'FUZZ PROPERTY FAILED|ERROR:|SUMMARY:' "$out/$h/log" | head -5
    for f in "$out/$h"/crash-* "$out/$h"/leak-* "$out/$h"/timeout-* "$out/$h"/oom-*; do
      [ -f "$f" ] || continue
      mkdir -p "$build/findings"
      cp "$f" "$build/findings/$h-$(basename "$f")"
      echo "  saved $build/findings/$h-$(basename "$f")"
    done
  fi
done
exit $failed
