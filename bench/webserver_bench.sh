#!/usr/bin/env bash
# Download throughput of the transfer server against nginx serving the same
# file on loopback, measured in the same run with curl as the client.
# Rounds alternate between the two servers; the report gives each one's
# median and the ratio (transfer server / nginx), then the transfer server's
# peak resident memory over the whole run.
#
# Usage: bench/webserver_bench.sh [CORVANE_CLI] [SIZE_MB] [ROUNDS]
#   CORVANE_CLI  default: build/src/cli/corvane-cli
#   SIZE_MB      size of the file served (default 256)
#   ROUNDS       downloads per server (default 9)
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=${1:-build/src/cli/corvane-cli}
SIZE_MB=${2:-256}
ROUNDS=${3:-9}
[[ -x "$CLI" ]] || { echo "webserver_bench: no $CLI (build corvane-cli first)" >&2; exit 2; }
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "webserver_bench: nginx is not installed" >&2; exit 2; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

WORK=$(mktemp -d)
chmod 755 "$WORK"
CORVANE_PID=""
NGINX_PID=""
cleanup() {
  [[ -n "$CORVANE_PID" ]] && kill "$CORVANE_PID" 2>/dev/null && wait "$CORVANE_PID" 2>/dev/null
  [[ -n "$NGINX_PID" ]] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/docs" "$WORK/nginx"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/docs/bench.kdbx"
chmod 755 "$WORK/docs"
chmod 644 "$WORK/docs/bench.kdbx"

# A free port for nginx: ask the kernel for one.
NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/docs;
  }
}
CONF
"$NGINX" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
NGINX_PID=$!

"$CLI" serve --port 0 --documents "$WORK/docs" > "$WORK/serve.out" 2> "$WORK/serve.err" &
CORVANE_PID=$!

CORVANE_PORT=""
for _ in $(seq 100); do
  CORVANE_PORT=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$WORK/serve.out" 2>/dev/null | head -1 | sed 's/.*://' || true)
  [[ -n "$CORVANE_PORT" ]] && curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/" && break
  sleep 0.1
done
[[ -n "$CORVANE_PORT" ]] || { echo "webserver_bench: the transfer server did not start" >&2; cat "$WORK/serve.err" >&2; exit 1; }

speed() { curl -s -o /dev/null --max-time 120 -w '%{speed_download}' "$1"; }

corvane=()
nginx=()
for ((i = 0; i < ROUNDS; i++)); do
  corvane+=("$(speed "http://127.0.0.1:$CORVANE_PORT/bench.kdbx")")
  nginx+=("$(speed "http://127.0.0.1:$NGINX_PORT/bench.kdbx")")
done

# Peak resident set of the transfer server after all its downloads.
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$CORVANE_PID/status" 2>/dev/null || echo 0)

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mc=$(median "${corvane[@]}")
mn=$(median "${nginx[@]}")
awk -v c="$mc" -v n="$mn" -v size="$SIZE_MB" -v rounds="$ROUNDS" -v peak="$peak_kb" 'BEGIN {
  printf "download of %d MB on loopback, %d rounds each, medians:\n", size, rounds
  printf "  transfer server  %8.1f MB/s\n", c / 1e6
  printf "  nginx (sendfile) %8.1f MB/s\n", n / 1e6
  printf "  ratio            %8.2f (target >= 0.80)\n", c / n
  printf "  transfer server peak resident memory %.1f MB\n", peak / 1024
}'
