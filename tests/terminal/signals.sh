#!/usr/bin/env bash
# SIGTERM, SIGHUP and a closed terminal: the program ends at once, gives the
# terminal back as it found it (modes, main screen, cursor) and writes
# nothing, even with unsaved changes.
set -euo pipefail
# shellcheck source=lib.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
term_init signals "$1" SAGRINO.MSG DEMO.KBS
cp "$dir/DEMO.KBS" "$work/"

# The pane records the terminal modes before and after the run.
start() {
  rm -f "$work/before" "$work/after" "$work/pid"
  new_session -x 80 -y 25 -e TERM=xterm-256color -c "$work" \
    "stty -g > before; sh -c 'echo \$\$ > pid; exec \"$prog\" DEMO'; echo EXITED \$?; stty -g > after; sleep 30"
  wait_text "F1 Help"
  pid=$(cat "$work/pid")
  # An unsaved change: a new macro on F6.
  keys F5 -l "abc" \; send-keys -t 0 F5 F6
  sleep 0.3
}

sums() { sha1sum "$work"/*.KBS "$work"/*.SAG "$work"/*.VAL 2>/dev/null || true; }

for sig in TERM HUP; do
  start
  before_files=$(sums)
  kill -"$sig" "$pid"
  code=$((128 + $(kill -l "$sig")))
  wait_text "EXITED"
  has_text "EXITED $code" || fail "SIG$sig: not an orderly end with status $code"
  for _ in $(seq 1 50); do [ -f "$work/after" ] && break; sleep 0.1; done
  cmp -s "$work/before" "$work/after" || fail "SIG$sig: the terminal modes were not restored"
  [ "$(tm display -p -t 0 '#{alternate_on}')" = 0 ] ||
    fail "SIG$sig: still on the alternate screen"
  [ "$(tm display -p -t 0 '#{cursor_flag}')" = 1 ] || fail "SIG$sig: cursor hidden"
  [ "$(sums)" = "$before_files" ] || fail "SIG$sig: files changed"
done

# A closed terminal: the pane goes away under the running program.
start
before_files=$(sums)
tm kill-pane -t 0 2>/dev/null || true
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running after its terminal was closed"
[ "$(sums)" = "$before_files" ] || fail "closed terminal: files changed"

echo "PASS"
