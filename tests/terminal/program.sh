#!/usr/bin/env bash
# The shipped program in a real terminal (tmux): the screen it shows after
# each step must be the screen the headless run of the same keys produces,
# and it must hand the terminal back on the way out.
set -euo pipefail
# shellcheck source=lib.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
term_init prog "$1" SAGRINO.MSG

# run_dir: where the program runs ("" = the scratch directory); run_args: its
# arguments.
start() {  # start the program in a fresh 80x25 session
  new_session -x 80 -y 25 -e TERM=xterm-256color -c "${run_dir:-$work}" \
    "$prog $run_args; echo EXITED \$?; sleep 30"
}

# 1. The prompt, typing, the top menu by F3 and by Esc 3.
start
expect_screen ""
keys -l "hello"
expect_screen "hello"
keys F3
expect_screen "hello{F3}"
keys Escape
expect_screen "hello{F3}{Esc}"
keys Escape 3
expect_screen "hello{F3}{Esc}{F3}"
keys Escape
sleep 0.4
keys -l "box"
keys Enter
expect_screen "hello{F3}{Esc}{F3}{Esc}box{Enter}"

# 2. A signal gives the terminal back.
# The program is the child of the pane's shell; a pattern over all processes
# could pick another test's program (or sagrino-web) instead.
pane=$(tm display-message -p -t 0 '#{pane_pid}')
pid=$(pgrep -n -P "$pane" || true)
[ -n "$pid" ] || fail "program not running"
kill -TERM "$pid"
for _ in $(seq 1 50); do capture; grep -q "EXITED" "$work/term.txt" && break; sleep 0.1; done
grep -q "EXITED 143" "$work/term.txt" || fail "no orderly end on SIGTERM"

# 3. A compiled knowledge base named on the command line is loaded.
if [ -f "$dir/DEMO.KBS" ]; then
  run_dir=$dir
  run_args=DEMO
  start
  expect_screen ""
  grep -q "DEMO.KBS" "$work/term.txt" || fail "the title bar does not name DEMO.KBS"
  run_dir=""
  run_args=""
fi

# 4. Without its message file the program says so and ends.
mkdir "$work/bare"
cp "$prog" "$work/bare/sagrino"
out=$("$work/bare/sagrino" 2>"$work/bare.err" </dev/null) && fail "ended with status 0 without a message file"
[ "$out" = "Configuration file not found." ] || fail "unexpected output: $out"
# ... and where it looked, on standard error: beside itself, then the shared directory.
bare=$(readlink -f "$work/bare")
grep -qx "  $bare/sagrino.MSG" "$work/bare.err" || fail "places not listed: $(cat "$work/bare.err")"
grep -qx "  $(dirname "$bare")/share/sagrino/sagrino.MSG" "$work/bare.err" ||
  fail "the shared directory is not listed: $(cat "$work/bare.err")"

echo "PASS"
