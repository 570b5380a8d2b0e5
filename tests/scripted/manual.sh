#!/usr/bin/env bash
# The examples of the manual are knowledge bases that read: every ```sag
# block of docs/*.md (```sag-it: in Italian) must compile on its own without
# a message. A ```keys block runs the program on the ```sag blocks of its
# page so far and must print the ```transcript block that follows it.
#   manual.sh BUILD_DIR DOCS_DIR
set -euo pipefail
shopt -s nullglob
build=$(readlink -f "$1")
docs=$(readlink -f "$2")
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in "$docs"/*.md; do
  name=$(basename "$page" .md)
  dir="$work/$name"
  mkdir -p "$dir"
  # One file per block, numbered in page order: B<n>.<kind>, and B<n>.line
  # holding the line the block starts on.
  awk -v dir="$dir" '
    !inside && /^```(sag|sag-it|keys|transcript)[ \t]*$/ {
      kind = substr($0, 4); sub(/[ \t]+$/, "", kind)
      n++; inside = 1
      file = sprintf("%s/B%03d.%s", dir, n, kind)
      printf "" > file
      print NR > sprintf("%s/B%03d.line", dir, n)
      next
    }
    inside && /^```[ \t]*$/ { inside = 0; close(file); next }
    inside { print > file }
  ' "$page"
  cd "$dir"
  : > cumulative.sag
  for block in B*.line; do
    b=${block%.line}
    line=$(cat "$block")
    where="docs/$name.md:$line"
    if [ -f "$b.sag" ] || [ -f "$b.sag-it" ]; then
      lang=en src=$b.sag
      [ -f "$b.sag-it" ] && lang=it src=$b.sag-it
      cp "$src" "$b.SAG"
      if ! "$build/sagrino-convert" --lang=$lang "$b.SAG" "$b.KBS" >"$b.out" 2>&1; then
        fail "$where: the example does not read:"
        sed 's/^/    /' "$b.out"
      fi
      [ $lang = en ] && cat "$src" >> cumulative.sag
    elif [ -f "$b.keys" ]; then
      next=$(printf 'B%03d' $((10#${b#B} + 1)))
      if [ ! -f "$next.transcript" ]; then
        fail "$where: a keys block without a transcript block after it"
        continue
      fi
      cp cumulative.sag "RUN${b#B}.SAG"
      if ! "$build/sagrino-convert" "RUN${b#B}.SAG" "RUN${b#B}.KBS" >"$b.out" 2>&1; then
        fail "$where: the examples of the page so far do not read together:"
        sed 's/^/    /' "$b.out"
        continue
      fi
      status=0
      "$build/sagrino" --play="$b.keys" --transcript="$b.got" "RUN${b#B}" >"$b.out" 2>&1 ||
        status=$?
      [ $status -eq 0 ] || fail "$where: the run ended with status $status: $(cat "$b.out")"
      # Blank lines at the end do not count.
      if ! diff -u <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$next.transcript") \
                   <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$b.got") >"$b.diff"; then
        fail "$where: the transcript differs (- manual, + program):"
        sed 's/^/    /' "$b.diff"
      fi
    fi
  done
  cd "$work"
done
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "PASS"
