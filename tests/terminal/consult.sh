#!/usr/bin/env bash
# A whole consultation of the demo in a real terminal (tmux): after every
# answer the terminal must show the screen that the headless run of the
# same keys produces, up to the conclusion and the prompt after it.
set -euo pipefail
# shellcheck source=lib.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
term_init consult "$1" SAGRINO.MSG DEMO.KBS
run_dir=$dir
run_args=DEMO

new_session -x 80 -y 25 -e TERM=xterm-256color -c "$dir" \
  "$prog DEMO; echo EXITED \$?; sleep 30"

# The keys so far, in the script notation of --play.
script=""

# step SCRIPT TMUX-KEYS...: sends the keys and checks the screen.
step() {
  script+=$1
  shift
  keys "$@"
  expect_screen "$script"
}

expect_screen ""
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
