#!/usr/bin/env bash
# scripts/web.sh serving a site that is already there (--serve), so that no
# case installs or builds anything:
#   web_sh_test.sh CASE WEB_SH
# CASE is one of:
#   serves      a free port: the one line on standard output is the address
#               it serves, http://127.0.0.1:PORT/, which answers with the
#               site's index.html, and dodeca.wasm comes as application/wasm;
#   busy-port   a port another server holds: one line on standard error that
#               says so, status 1, no address printed;
#   port-0, port-99999
#               a number that is not a port: one line, status 2, no address
#               printed and nothing left serving;
#   bad-path    a request for /%00 is answered 404, the server goes on
#               serving and its log has no traceback.
# The site is a folder of the test's own; every server the test starts is
# stopped however the test ends.
set -uo pipefail
case="$1"
web_sh="$2"

work="$(mktemp -d)"
servers=()
stop_servers() {
  local pid
  for pid in "${servers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop_servers EXIT

mkdir "$work/site"
echo '<!DOCTYPE html><title>dodeca test site</title>' >"$work/site/index.html"
printf '\0asm\1\0\0\0' >"$work/site/dodeca.wasm"

failed=0
fail() {
  echo "$case: $*"
  failed=1
}

one_line() { [[ -n "$1" && "$1" != *$'\n'* ]]; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts web.sh --serve on port $1 in the background, its output in
# $work/NAME.out and .err ($2 is NAME), and waits until it prints its
# address or ends; one that ended leaves its status in $start_status.
start() {
  start_status=
  "$web_sh" --serve "$work/site" "$1" >"$work/$2.out" 2>"$work/$2.err" &
  local pid=$!
  servers+=("$pid")
  local deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    [[ -s "$work/$2.out" ]] && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      start_status=$?
      return 1
    fi
    sleep 0.05
  done
  return 1
}

# start on a free port, which it leaves in $port. free_port only finds one
# that is free now: web.sh binds it later, and whatever else runs on the
# machine may take it in between. web.sh refuses port 0, so a server that
# ends saying its port is in use is started again on another one, a few
# times at most; a server that fails in any other way fails the case.
start_free() {
  local err
  for _ in 1 2 3 4 5; do
    port="$(free_port)"
    start "$port" "$1" && return 0
    err="$(cat "$work/$1.err")"
    [[ "$start_status" == 1 && "$err" == "dodeca: cannot serve on 127.0.0.1:$port: Address already in use" ]] ||
      return 1
    echo "$case: port $port was taken before web.sh bound it; another one"
  done
  return 1
}

# GET of path $2 on port $1: the status, the Content-Type and the body's
# bytes, hex encoded, one a line.
get() {
  python3 - "$1" "$2" <<'PY'
import http.client, sys
connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
connection.request("GET", sys.argv[2])
response = connection.getresponse()
print(response.status)
print(response.getheader("Content-Type"))
print(response.read().hex())
PY
}

served_address() {
  local out
  out="$(cat "$work/$1.out")"
  if [[ "$out" != "dodeca: open http://127.0.0.1:$2/ (Ctrl-C stops the server)" ]]; then
    fail "printed ${out@Q}, not the address http://127.0.0.1:$2/"
  fi
}

check_index() {
  local answer expected
  answer="$(get "$1" /)"
  expected="$(printf '200\ntext/html\n%s' "$(od -An -v -tx1 "$work/site/index.html" | tr -d ' \n')")"
  [[ "$answer" == "$expected" ]] || fail "/ on port $1 gave ${answer@Q}, not the site's index.html"
}

# Waits for the web.sh in the background, $1, to end; one still serving
# after the deadline is a failure, and the trap stops it.
ended() {
  local deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

# A number that is not a port: refused at once, with nothing served.
refused() {
  "$web_sh" --serve "$work/site" "$1" >"$work/out" 2>"$work/err" &
  servers+=("$!")
  if ! ended "$!"; then
    fail "still running: $(cat "$work/out")"
    return
  fi
  wait "$!"
  local status=$? err
  err="$(cat "$work/err")"
  ((status == 2)) || fail "status $status, not 2"
  one_line "$err" || fail "standard error is not one line: ${err@Q}"
  [[ "$err" == *"$1"* ]] || fail "standard error does not name $1: ${err@Q}"
  [[ ! -s "$work/out" ]] || fail "printed $(cat "$work/out")"
}

case "$case" in
  serves)
    start_free first || fail "no address printed: $(cat "$work/first.err")"
    served_address first "$port"
    check_index "$port"
    answer="$(get "$port" /dodeca.wasm)"
    [[ "$answer" == $'200\napplication/wasm\n0061736d01000000' ]] ||
      fail "dodeca.wasm came as ${answer@Q}"
    ;;
  busy-port)
    start_free first || fail "the first server printed no address: $(cat "$work/first.err")"
    "$web_sh" --serve "$work/site" "$port" >"$work/second.out" 2>"$work/second.err" &
    servers+=("$!")
    ended "$!" || fail "the second server is still running: $(cat "$work/second.out")"
    wait "$!"
    status=$?
    err="$(cat "$work/second.err")"
    ((status == 1)) || fail "status $status, not 1"
    one_line "$err" || fail "standard error is not one line: ${err@Q}"
    [[ "$err" == *"$port"*"in use"* ]] || fail "standard error does not say that $port is in use: ${err@Q}"
    [[ ! -s "$work/second.out" ]] || fail "printed $(cat "$work/second.out")"
    check_index "$port"
    ;;
  port-0) refused 0 ;;
  port-99999) refused 99999 ;;
  bad-path)
    start_free first || fail "no address printed: $(cat "$work/first.err")"
    answer="$(get "$port" /%00 2>&1 | head -1)"
    [[ "$answer" == 404 ]] || fail "/%00 gave ${answer@Q}, not 404"
    check_index "$port"
    if grep -q Traceback "$work/first.err"; then
      fail "the log has a traceback: $(cat "$work/first.err")"
    fi
    ;;
  *)
    echo "web_sh_test: no case $case" >&2
    exit 2
    ;;
esac
exit "$failed"
