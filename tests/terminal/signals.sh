#!/usr/bin/env bash
# SIGTERM, SIGHUP and a closed terminal: the program ends at once, gives the
# terminal back as it found it (modes, main screen, cursor) and writes
# nothing, even with unsaved changes.
set -euo pipefail
prog=$(readlink -f "$1")
dir=$(dirname "$prog")
command -v tmux >/dev/null || { echo "SKIP: tmux not installed"; exit 0; }
[ -f "$dir/SAGRINO.MSG" ] || { echo "SKIP: no SAGRINO.MSG beside $prog"; exit 0; }
[ -f "$dir/DEMO.KBS" ] || { echo "SKIP: no DEMO.KBS beside $prog"; exit 0; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
sock="sagrino-signals-$$"
cleanup() { tmux -u -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- terminal:"; cat "$work/term.txt" 2>/dev/null; exit 1; }
cp "$dir/DEMO.KBS" "$work/"
capture() { tmux -u -L "$sock" capture-pane -p -t 0 > "$work/term.txt"; }
shown() { capture; grep -q "$1" "$work/term.txt"; }
wait_for() {
  for _ in $(seq 1 100); do shown "$1" && return 0; sleep 0.1; done
  fail "never showed: $1"
}

# The pane records the terminal modes before and after the run.
# Each start gets a server of its own: one just killed may still be going
# away under its socket name.
starts=0
start() {
  tmux -u -L "$sock" kill-server 2>/dev/null || true
  starts=$((starts + 1))
  sock="sagrino-signals-$$-$starts"
  rm -f "$work/before" "$work/after" "$work/pid"
  tmux -u -L "$sock" new-session -d -x 80 -y 25 -e TERM=xterm-256color -c "$work" \
    "stty -g > before; sh -c 'echo \$\$ > pid; exec \"$prog\" DEMO'; echo EXITED \$?; stty -g > after; sleep 30"
  wait_for "F1 Help"
  pid=$(cat "$work/pid")
  # An unsaved change: a new macro on F6.
  tmux -u -L "$sock" send-keys -t 0 F5 -l "abc" \; send-keys -t 0 F5 F6
  sleep 0.3
}

sums() { sha1sum "$work"/*.KBS "$work"/*.SAG "$work"/*.VAL 2>/dev/null || true; }

for sig in TERM HUP; do
  start
  before_files=$(sums)
  kill -"$sig" "$pid"
  code=$((128 + $(kill -l "$sig")))
  wait_for "EXITED"
  shown "EXITED $code" || fail "SIG$sig: not an orderly end with status $code"
  for _ in $(seq 1 50); do [ -f "$work/after" ] && break; sleep 0.1; done
  cmp -s "$work/before" "$work/after" || fail "SIG$sig: the terminal modes were not restored"
  [ "$(tmux -u -L "$sock" display -p -t 0 '#{alternate_on}')" = 0 ] ||
    fail "SIG$sig: still on the alternate screen"
  [ "$(tmux -u -L "$sock" display -p -t 0 '#{cursor_flag}')" = 1 ] || fail "SIG$sig: cursor hidden"
  [ "$(sums)" = "$before_files" ] || fail "SIG$sig: files changed"
done

# A closed terminal: the pane goes away under the running program.
start
before_files=$(sums)
tmux -u -L "$sock" kill-pane -t 0 2>/dev/null || true
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running after its terminal was closed"
[ "$(sums)" = "$before_files" ] || fail "closed terminal: files changed"

echo "PASS"
