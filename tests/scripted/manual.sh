#!/usr/bin/env bash
# The examples of the manual are knowledge bases that read: every ```sag
# block of docs/*.md (```sag-it: in Italian) must compile on its own without
# a message. A ```keys block runs the program on the ```sag blocks of its
# page so far and must print the ```transcript block that follows it.
# The example of the language's manual page (man/sagrino.5) must read too.
#   manual.sh BUILD_DIR DOCS_DIR [MAN_DIR]
set -euo pipefail
shopt -s nullglob
build=$(readlink -f "$1")
docs=$(readlink -f "$2")
man=${3:+$(readlink -f "$3")}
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
if [ -n "$man" ]; then
  mkdir -p "$work/man" && cd "$work/man"
  for page in "$man"/*.5; do
    awk '/^\.SH / { example = ($0 ~ /^\.SH EXAMPLE/) }
         example && /^\.fi/ { inside = 0 }
         inside { print }
         example && /^\.nf/ { inside = 1 }' "$page" |
      sed -e 's/\\(aq/\x27/g' -e 's/\\-/-/g' -e 's/\\e/\\/g' > EXAMPLE.SAG
    [ -s EXAMPLE.SAG ] || { fail "$page: no example"; continue; }
    "$build/sagrino-convert" EXAMPLE.SAG EXAMPLE.KBS >out 2>&1 ||
      { fail "$page: the example does not read:"; sed 's/^/    /' out; }
  done
  cd "$work"
fi
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "PASS"
