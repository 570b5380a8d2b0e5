#!/usr/bin/env bash
# Fails on an include that reaches up a layer (the order is in the README's
# Layout section). A folder may include its own headers and those of the
# layers below it; editor and help share a rank and do not include each
# other. Lines of allowed.txt ("file header") are upward includes that are
# still to be replaced by an interface; an entry no longer needed fails too,
# so the list only shrinks.
set -euo pipefail
src=${1:?source directory}
allowed=$(realpath "${2:?list of allowed includes}")

rank() {
  case $1 in
    platform) echo 0 ;; ui) echo 1 ;; kb) echo 2 ;; expr) echo 3 ;;
    engine) echo 4 ;; editor | help) echo 5 ;; app) echo 6 ;; web) echo 7 ;;
    *) echo -1 ;;
  esac
}

found=$(mktemp)
trap 'rm -f "$found"' EXIT
status=0
cd "$src"
for file in */*.h */*.cpp; do
  from=${file%%/*}
  from_rank=$(rank "$from")
  if [ "$from_rank" -lt 0 ]; then
    echo "$file: folder $from has no place in the layer order"
    status=1
    continue
  fi
  while read -r header; do
    to=${header%%/*}
    [ "$to" = "$from" ] && continue
    to_rank=$(rank "$to")
    if [ "$to_rank" -lt 0 ] || [ "$to_rank" -ge "$from_rank" ]; then
      echo "$file $header" >>"$found"
    fi
  done < <(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file")
done

sort -u "$found" -o "$found"
new=$(comm -23 "$found" <(grep -v '^#' "$allowed" | sort -u))
stale=$(comm -13 "$found" <(grep -v '^#' "$allowed" | sort -u))
if [ -n "$new" ]; then
  echo "Upward includes (call an interface the higher layer installs instead):"
  echo "$new"
  status=1
fi
if [ -n "$stale" ]; then
  echo "No longer included; remove from $(basename "$allowed"):"
  echo "$stale"
  status=1
fi
exit $status
