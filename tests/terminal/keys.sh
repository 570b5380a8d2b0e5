#!/usr/bin/env bash
# Real-terminal check of the key mapping: sagrino-keys runs in a detached tmux
# pane, tmux types the keys, and the list on the screen must name each one.
# Also checks that the terminal is given back on a normal end and on SIGTERM.
# Usage: bash keys.sh <path of sagrino>  (sagrino-keys lies beside it)
set -u

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 0
fi
tool="$(cd "$(dirname "$1")" && pwd)/sagrino-keys"
if [ ! -x "$tool" ]; then
  echo "FAIL: $tool not found"
  exit 1
fi

export LC_ALL=C.UTF-8
sock="sagrino-keys-$$-$RANDOM"
work=$(mktemp -d)
T() { tmux -u -L "$sock" "$@"; }
cleanup() {
  T kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
deadline=$(( $(now_ms) + 10000 ))
screen() { T capture-pane -p -t keys; }
pane() { T display-message -p -t keys "$1"; }

fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen
  echo "----------------"
  exit 1
}

# wait_for <description> <command...>: polls until the command succeeds.
wait_for() {
  local what=$1
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.03
  done
}

has_text() { screen | grep -qF -- "$1"; }
# Entry n of the tool's list names the key.
has_entry() { screen | awk -v n="$1" -v k="$2" '$1 == n && $2 == k { f = 1 } END { exit !f }'; }
is_pane() { [ "$(pane "$1")" = "$2" ]; }

# The tool runs from an interactive shell; afterwards the shell reports its
# status and whether the terminal modes are the ones from before.
cat >"$work/run.sh" <<SCRIPT
ulimit -c 0
before=\$(stty -g)
bash -c 'echo \$\$ >"\$1"; shift; exec "\$@"' _ "$work/pid" "$tool" "\$@"
rc=\$?
if [ "\$(stty -g)" = "\$before" ]; then modes=same; else modes=changed; fi
echo "DONE rc=\$rc modes=\$modes"
SCRIPT

T -f /dev/null new-session -d -s keys -x 100 -y 30 \
  "env TERM=xterm-256color LC_ALL=C.UTF-8 PS1='READY\$ ' bash --norc --noprofile -i" ||
  fail "tmux did not start"
wait_for "the shell prompt" has_text 'READY$'

# start_tool [TERM [arguments]]
start_tool() {
  rm -f "$work/pid"
  T send-keys -t keys "clear; TERM=${1:-xterm-256color} bash $work/run.sh ${2:-}" Enter
  wait_for "the key tool's screen" has_text "sagrino-keys: the name and codes"
  is_pane '#{alternate_on}' 1 || fail "the tool did not switch to the alternate screen"
}

given_back() {
  local rc=$1
  wait_for "the tool's end (status $rc)" has_text "DONE rc=$rc modes=same"
  wait_for "the shell prompt after the tool" has_text 'READY$'
  has_text "sagrino-keys: the name and codes" && fail "the tool's screen was left behind"
  is_pane '#{alternate_on}' 0 || fail "the alternate screen is still on"
  is_pane '#{cursor_flag}' 1 || fail "the cursor is still hidden"
}

start_tool

n=0
# expect <name> <tmux send-keys arguments...>
expect() {
  local name=$1
  shift
  n=$((n + 1))
  T send-keys -t keys "$@"
  wait_for "key $n as $name" has_entry "$n" "$name"
}

for i in 1 2 3 4 5 6 7 8 9 10; do expect "F$i" "F$i"; done
expect Shift-F1 S-F1
expect Alt-F1 M-F1
expect Up Up
expect Down Down
expect Left Left
expect Right Right
expect Home Home
expect End End
expect PgUp PageUp
expect PgDn PageDown
expect Ins IC
expect Del DC
expect Ctrl-Left C-Left
expect Ctrl-Right C-Right
expect Ctrl-Home C-Home
expect Ctrl-End C-End
expect Ctrl-PgUp C-PageUp
expect Ctrl-PgDn C-PageDown
expect Ctrl-A C-a
# Keys a cooked terminal would turn into signals or flow control.
expect Ctrl-C C-c
expect Ctrl-S C-s
expect Ctrl-Z C-z
expect Backspace BSpace
expect Tab Tab
expect Enter Enter
expect F1 Escape 1
T send-keys -t keys Escape
sleep 0.1
expect F10 0
expect Esc Escape
expect "é" -l "é"
# The euro sign has no code page 437 form: no entry, the next key follows.
T send-keys -t keys -l "€"
expect x x
expect Ctrl-Q C-q
# The second Ctrl-Q in a row ends the tool.
T send-keys -t keys C-q
given_back 0

start_tool
wait_for "the tool's process id" test -s "$work/pid"
kill -TERM "$(cat "$work/pid")" || fail "could not signal the tool"
given_back 143

# A description without the Ctrl cursor keys: the usual sequences still work.
start_tool screen 8
n=0
expect Ctrl-Left C-Left
expect Ctrl-Right C-Right
expect Ctrl-Home C-Home
expect Ctrl-End C-End
expect Ctrl-PgUp C-PageUp
expect Ctrl-PgDn C-PageDown
expect Home Home
T send-keys -t keys End
given_back 0

# A fatal signal: the terminal is given back, then the signal ends the process.
start_tool
wait_for "the tool's process id" test -s "$work/pid"
kill -SEGV "$(cat "$work/pid")" || fail "could not signal the tool"
given_back 139

echo "PASS: keys named (also as TERM=screen), terminal given back after Ctrl-Q Ctrl-Q, SIGTERM and SIGSEGV"
