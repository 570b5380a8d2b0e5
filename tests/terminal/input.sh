#!/usr/bin/env bash
# Keys and terminals the program must cope with, in a real terminal (tmux):
# bytes that are not UTF-8 (in a UTF-8 and in the C locale), a terminal of
# 80x24 that grows to 80x25 later, and a terminal that cannot place the
# cursor. The screens must be those the headless run of the same keys shows.
set -euo pipefail
prog=$(readlink -f "$1")
dir=$(dirname "$prog")
command -v tmux >/dev/null || { echo "SKIP: tmux not installed"; exit 0; }
[ -f "$dir/SAGRINO.MSG" ] || { echo "SKIP: no SAGRINO.MSG beside $prog"; exit 0; }
[ -f "$dir/DEMO.KBS" ] || { echo "SKIP: no DEMO.KBS beside $prog"; exit 0; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock="sagrino-input-$$"
cleanup() { tmux -u -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- terminal:"; cat "$work/term.txt" 2>/dev/null; echo "--- expected:"; cat "$work/want.txt" 2>/dev/null; exit 1; }

starts=0
# start <rows> <locale> [TERM]: the program on the demo, on a server of its own.
start() {
  tmux -u -L "$sock" kill-server 2>/dev/null || true
  starts=$((starts + 1))
  sock="sagrino-input-$$-$starts"
  tmux -u -L "$sock" new-session -d -x 80 -y "$1" -c "$dir" \
    "env TERM=${3:-xterm-256color} LC_ALL=$2 LANG=$2 $prog DEMO; echo EXITED \$?; sleep 30"
}

capture() { tmux -u -L "$sock" capture-pane -p -t 0 > "$work/term.txt"; }
keys() { tmux -u -L "$sock" send-keys -t 0 "$@"; }
has_text() { capture; grep -qF -- "$1" "$work/term.txt"; }
wait_text() {
  for _ in $(seq 1 100); do has_text "$1" && return 0; sleep 0.05; done
  fail "timed out waiting for: $1"
}

# Waits until the terminal shows what the headless run of `script` shows.
expect_screen() {
  local script=$1
  printf '%s' "$script" > "$work/keys.txt"
  (cd "$dir" && "$prog" --play="$work/keys.txt" --screen="$work/want.raw" DEMO >/dev/null 2>&1) || true
  sed 's/[[:space:]]*$//' "$work/want.raw" > "$work/want.txt"
  for _ in $(seq 1 100); do
    capture
    sed -i 's/[[:space:]]*$//' "$work/term.txt"
    # capture-pane drops trailing empty rows
    if diff -q <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/want.txt") \
               <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$work/term.txt") >/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  fail "screen differs after keys: $script"
}

# 1. Bytes that do not decode stand alone, and every key after them arrives:
# a Latin-1 "è" (E8), a stray continuation byte (A3, "£" in Latin-1), a
# sequence cut short by a key (E2 82, then a: "â" and a byte with no glyph).
for locale in C.UTF-8 C; do
  start 25 "$locale"
  expect_screen ""
  keys -H e8
  keys -l "ab"
  keys Enter
  expect_screen "èab{Enter}"
  keys -H e8
  keys -l "cd"
  keys Escape
  sleep 0.4  # Esc and a digit at once would make a function key
  expect_screen "èab{Enter}ècd{Esc}"
  keys -H a3
  keys -H e2 82
  keys -l "a"
  expect_screen "èab{Enter}ècd{Esc}£âa"
  keys C-y
  keys -l "plant"
  keys Enter
  expect_screen "èab{Enter}ècd{Esc}£âa{Ctrl-Y}plant{Enter}"
done

# 2. An 80x24 terminal: keys typed while it is too small wait, unseen, and
# act once it has grown (tmux does not grow on the program's request).
start 24 C.UTF-8
wait_text "Please enlarge the terminal to 80x25 (now 80x24)"
keys -l "plant"
keys Enter
sleep 0.5
has_text "Please enlarge the terminal" || fail "the note went away on a terminal still too small"
has_text "Which way" && fail "the consultation started unseen"
tmux -u -L "$sock" resize-window -t 0 -x 80 -y 25
expect_screen "plant{Enter}"
keys Enter
expect_screen "plant{Enter}{Enter}"

# 3. A terminal that cannot place the cursor: one line, and an end.
start 25 C.UTF-8 dumb
wait_text "EXITED 1"
grep -qF 'sagrino: the terminal type "dumb" cannot place the cursor' "$work/term.txt" ||
  fail "no line saying why a dumb terminal will not do"
[ "$(grep -c . "$work/term.txt")" -eq 2 ] || fail "more than one line before the end"

echo "PASS: undecodable bytes (UTF-8 and C locale), an 80x24 terminal growing, TERM=dumb"
