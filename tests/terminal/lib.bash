# Sourced by the real-terminal tests (the *.sh beside it; this file is not one).
# They drive the shipped program through tmux, each start on a tmux server of
# its own: one just killed may still be going away under its socket name.

# term_init NAME PROGRAM [FILE...]: sets prog, dir (where it lies), work (a
# scratch directory, removed at the end) and sock; skips the test (status 0)
# without tmux or without each FILE beside the program.
term_init() {
  local name=$1 file
  prog=$(readlink -f "$2")
  dir=$(dirname "$prog")
  shift 2
  command -v tmux >/dev/null || { echo "SKIP: tmux not installed"; exit 0; }
  for file in "$@"; do
    [ -f "$dir/$file" ] || { echo "SKIP: no $file beside $prog"; exit 0; }
  done
  export LC_ALL=C.UTF-8
  work=$(mktemp -d)
  sock_base="sagrino-$name-$$"
  sock=$sock_base
  starts=0
  trap term_cleanup EXIT
}

term_cleanup() { tm kill-server 2>/dev/null || true; rm -rf "$work"; }

# tm ARGS...: tmux on the current server.
tm() { tmux -u -L "$sock" "$@"; }

# new_session ARGS...: ends the server of the last start and opens a detached
# session on a new one.
new_session() {
  tm kill-server 2>/dev/null || true
  starts=$((starts + 1))
  sock="$sock_base-$starts"
  tm new-session -d "$@"
}

fail() {
  echo "FAIL: $*"
  echo "--- terminal:"; cat "$work/term.txt" 2>/dev/null
  if [ -f "$work/want.txt" ]; then echo "--- expected:"; cat "$work/want.txt"; fi
  exit 1
}

capture() { tm capture-pane -p -t 0 > "$work/term.txt"; }
keys() { tm send-keys -t 0 "$@"; }
has_text() { capture; grep -qF -- "$1" "$work/term.txt"; }
wait_text() {
  for _ in $(seq 1 100); do has_text "$1" && return 0; sleep 0.1; done
  fail "timed out waiting for: $1"
}

# expect_screen SCRIPT: waits until the terminal shows what the headless run
# of SCRIPT (keys in the notation of --play) shows. The headless run is made
# in run_dir with the arguments run_args, as the test started the program.
run_dir=""
run_args=""
expect_screen() {
  local script=$1
  printf '%s' "$script" > "$work/keys.txt"
  # shellcheck disable=SC2086
  (cd "${run_dir:-$work}" && "$prog" --play="$work/keys.txt" --screen="$work/want.raw" $run_args \
     >/dev/null 2>&1) || true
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
