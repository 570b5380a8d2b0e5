#!/usr/bin/env bash
# Two sagrino-web servers behind nginx on the loopback, configured with the
# sample configuration in docs/: pages consult the demo through the proxy,
# every consultation ends right, and both servers take sessions.
set -euo pipefail
web=$(readlink -f "$1")
load=$(readlink -f "$2")
kb=$(readlink -f "$3")
sample=$4
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "SKIP: nginx is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -20 "$f"; done; exit 1; }

# Not in a command substitution: its subshell would keep the pid from
# the cleanup, and the servers would outlive the test.
start_server() {  # name; sets port
  "$web" --port 0 --max-sessions 100 "$kb" > "$work/$1.out" 2> "$work/$1.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/$1.out")
    [ -n "$port" ] && return
    sleep 0.05
  done
  fail "server $1 printed no address"
}
start_server a
a=$port
start_server b
b=$port

mkdir -p "$work/tmp"
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  sed -e "s/127\.0\.0\.1:8081/127.0.0.1:$a/" -e "s/127\.0\.0\.1:8082/127.0.0.1:$b/" \
      -e "s/listen 80;/listen 127.0.0.1:$port;/" "$sample" > "$work/site.conf"
  cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx.log warn;
events { worker_connections 1024; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  include $work/site.conf;
}
CONF
  "$nginx" -e "$work/nginx.log" -p "$work" -c "$work/nginx.conf" &
  npid=$!
  up=""
  for _ in $(seq 1 100); do
    kill -0 "$npid" 2>/dev/null || break
    if curl -s -o /dev/null "http://127.0.0.1:$port/healthz"; then up=1; break; fi
    sleep 0.05
  done
  if [ -n "$up" ]; then pids+=("$npid"); break; fi
  kill "$npid" 2>/dev/null || true
  wait "$npid" 2>/dev/null || true
done
[ -n "$up" ] || fail "nginx did not start"

# Whole page first: grep -q stopping early would fail curl's write (pipefail).
page=$(curl -s "http://127.0.0.1:$port/" || true)
grep -q "new WebSocket" <<<"$page" || fail "no page through the proxy"
"$load" --port "$port" --kb "$kb" --program-path "$(dirname "$web")/SAGRINO" --sessions 40 \
        --limit 120 > "$work/load.log" 2>&1 || fail "consultations through the proxy failed"
cat "$work/load.log"
na=$(grep -c "opened" "$work/a.log" || true)
nb=$(grep -c "opened" "$work/b.log" || true)
echo "sessions: $na on one server, $nb on the other"
[ "$na" -gt 0 ] && [ "$nb" -gt 0 ] || fail "the proxy did not share the sessions"
echo "PASS"
