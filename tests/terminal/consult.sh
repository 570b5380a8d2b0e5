#!/usr/bin/env bash
# A whole consultation of the demo in a real terminal (tmux): after every
# answer the terminal must show the screen that the headless run of the
# same keys produces, up to the conclusion and the prompt after it.
set -euo pipefail
prog=$(readlink -f "$1")
dir=$(dirname "$prog")
command -v tmux >/dev/null || { echo "SKIP: tmux not installed"; exit 0; }
[ -f "$dir/SAGRINO.MSG" ] || { echo "SKIP: no SAGRINO.MSG beside $prog"; exit 0; }
[ -f "$dir/DEMO.KBS" ] || { echo "SKIP: no DEMO.KBS beside $prog"; exit 0; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock="sagrino-consult-$$"
cleanup() { tmux -u -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- terminal:"; cat "$work/term.txt" 2>/dev/null; echo "--- expected:"; cat "$work/want.txt" 2>/dev/null; exit 1; }

tmux -u -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color -c "$dir" \
  "$prog DEMO; echo EXITED \$?; sleep 30"

capture() { tmux -u -L "$sock" capture-pane -p -t 0 > "$work/term.txt"; }

# The keys so far, in the script notation of --play.
script=""
expect_screen() {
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

# step SCRIPT TMUX-KEYS...: sends the keys and checks the screen.
step() {
  script+=$1
  shift
  tmux -u -L "$sock" send-keys -t 0 "$@"
  expect_screen
}

expect_screen
step "plant" -l "plant"
step "{Enter}" Enter
step "{Enter}" Enter          # the window faces south
step "y{Enter}" -l "y" \; send-keys -t 0 Enter   # often away
step "3{Enter}" -l "3" \; send-keys -t 0 Enter   # years with houseplants
step "n{Enter}" -l "n" \; send-keys -t 0 Enter   # no pets
step "{Enter}" Enter          # wishes: flowers
step "{Esc}" Escape           # no more wishes
sleep 0.4                     # so that the next key is not read as Alt+y
step "y{Enter}" -l "y" \; send-keys -t 0 Enter   # a humid room
grep -q "the houseplant for you: ORCHID" "$work/term.txt" || fail "no conclusion shown"

echo "PASS"
