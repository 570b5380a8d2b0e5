#!/usr/bin/env bash
# Keys and terminals the program must cope with, in a real terminal (tmux):
# bytes that are not UTF-8 (in a UTF-8 and in the C locale), a terminal of
# 80x24 that grows to 80x25 later, and a terminal that cannot place the
# cursor. The screens must be those the headless run of the same keys shows.
set -euo pipefail
# shellcheck source=lib.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
term_init input "$1" SAGRINO.MSG DEMO.KBS
run_dir=$dir
run_args=DEMO

# start <rows> <locale> [TERM]: the program on the demo.
start() {
  new_session -x 80 -y "$1" -c "$dir" \
    "env TERM=${3:-xterm-256color} LC_ALL=$2 LANG=$2 $prog DEMO; echo EXITED \$?; sleep 30"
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
tm resize-window -t 0 -x 80 -y 25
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
