#!/usr/bin/env bash
# A consultation of the demo from a key file prints, line by line, the
# transcript kept beside the keys; with printer echo on it prints the same,
# and to standard output the same again. After a change to what the demo or
# the program prints is meant, record the transcript anew:
#   transcript.sh build/sagrino tests/transcripts --record
set -euo pipefail
prog=$(readlink -f "$1")
here=$(readlink -f "$2")
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$(dirname "$prog")/DEMO.KBS" "$work/"
cd "$work"

status=0
"$prog" --play="$here/demo.keys" --transcript=demo.txt DEMO >out.txt 2>err.txt || status=$?
if [ "${3:-}" = --record ]; then
  cp demo.txt "$here/demo.txt"
  echo "recorded $here/demo.txt"
  exit 0
fi
[ $status -eq 0 ] || fail "the run ended with status $status: $(cat out.txt err.txt)"
[ ! -s out.txt ] && [ ! -s err.txt ] || fail "the run printed: $(cat out.txt err.txt)"
diff -u "$here/demo.txt" demo.txt ||
  fail "the transcript differs (- kept, + now); if that is meant, run: $0 $1 $2 --record"

# Printer echo on (F3, Options, Printer, Yes) changes nothing in the transcript.
{ printf '{F3}OPY{Esc}'; cat "$here/demo.keys"; } > echo.keys
"$prog" --play=echo.keys --transcript=echo.txt DEMO >/dev/null 2>&1 || fail "the echo run failed"
cmp -s demo.txt echo.txt || fail "printer echo changes the transcript: $(diff demo.txt echo.txt)"
[ -s SAGRINO.PRN ] || fail "printer echo printed nothing"

# To standard output: the same lines, nothing else.
"$prog" --play="$here/demo.keys" --transcript=- DEMO > stdout.txt 2>err.txt ||
  fail "the run to standard output failed"
cmp -s demo.txt stdout.txt || fail "standard output differs: $(diff demo.txt stdout.txt)"

# A transcript that cannot be written, or standard output without --play.
if "$prog" --play="$here/demo.keys" --transcript=no/such/dir/t.txt DEMO >/dev/null 2>err.txt; then
  fail "an unwritable transcript went unnoticed"
fi
grep -q "cannot write no/such/dir/t.txt" err.txt || fail "no message for it: $(cat err.txt)"
if "$prog" --transcript=- DEMO </dev/null >/dev/null 2>err.txt; then
  fail "--transcript=- without --play was taken"
fi
grep -q "needs --play" err.txt || fail "no message for it: $(cat err.txt)"
status=0
"$prog" --lang=fr --play="$here/demo.keys" DEMO >/dev/null 2>err.txt || status=$?
[ $status -eq 2 ] && grep -q "en or it" err.txt || fail "--lang=fr: status $status, $(cat err.txt)"
echo "PASS"
