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
#               serving and its log has no traceback;
#   idle-clients, idle-flood
#               50 (fewer than the server's bound of 64 connections at
#               once) or 100 (more) connections that send half a request
#               and then nothing, with the server's idle time set to a few
#               seconds: its threads never number more than the bound and
#               the one that accepts, each of them is closed after the idle
#               time, a request made while they hang is answered (with 50,
#               while every one of them is still open), and the server
#               goes on serving;
#   link-out, link-in, no-listing, dot-dot, special-file
#               paths of a site that has links leading out of it and back
#               into it, folders with and without index.html and a named
#               pipe, served through a link to the site's folder: each path
#               gets the file it names inside the site, or the answer of a
#               file that is not there (see paths_of).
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
# The folder that start serves.
site="$work/site"

failed=0
fail() {
  echo "$case: $*"
  failed=1
}

one_line() { [[ -n "$1" && "$1" != *$'\n'* ]]; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts web.sh --serve of $site on port $1 in the background, its output in
# $work/NAME.out and .err ($2 is NAME), its process in $server_pid, and
# waits until it prints its address or ends; one that ended leaves its
# status in $start_status.
start() {
  start_status=
  "$web_sh" --serve "$site" "$1" >"$work/$2.out" 2>"$work/$2.err" &
  local pid=$!
  servers+=("$pid")
  # web.sh execs the server, so this is the server's own process.
  server_pid=$pid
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

hex_of() { od -An -v -tx1 "$1" | tr -d ' \n'; }

check_index() {
  local answer expected
  answer="$(get "$1" /)"
  expected="$(printf '200\ntext/html\n%s' "$(hex_of "$work/site/index.html")")"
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

no_traceback() {
  if grep -q Traceback "$work/$1.err"; then
    fail "the log has a traceback: $(cat "$work/$1.err")"
  fi
}

# $2 connections to port $1 that each send half a request and then nothing
# (half the request line, or the line and a header without the blank line
# that ends the head), to a server whose idle time is $3 seconds, then a GET
# of / beside them. Prints, a line each: the most threads the server
# ($server_pid) had meanwhile, the GET's status and its body in hex, how
# many of the connections were still open when it was answered, and how
# many of them the server had closed by two idle times and 20 s after they
# were opened.
hang() {
  python3 - "$1" "$server_pid" "$2" "$3" <<'PY'
import http.client, os, socket, sys, threading, time
port, pid, count, idle = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])

most = 0
def count_threads():
    global most
    while True:
        try:
            most = max(most, len(os.listdir(f"/proc/{pid}/task")))
        except OSError:
            pass
        time.sleep(0.01)
threading.Thread(target=count_threads, daemon=True).start()

def closed(client):
    # An answer before the close is allowed; what counts is the end.
    try:
        while client.recv(4096):
            pass
        return True
    except BlockingIOError:
        return False
    except ConnectionError:
        return True

opened = time.monotonic()
clients = []
for number in range(count):
    client = socket.create_connection(("127.0.0.1", port), timeout=10)
    client.sendall(b"GET /index.ht" if number % 2 else b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
    client.setblocking(False)
    clients.append(client)
connection = http.client.HTTPConnection("127.0.0.1", port, timeout=2 * idle + 30)
connection.request("GET", "/")
response = connection.getresponse()
body = response.read()
open_then = sum(not closed(client) for client in clients)
left = clients
while True:
    left = [client for client in left if not closed(client)]
    if not left or time.monotonic() > opened + 2 * idle + 20:
        break
    time.sleep(0.1)
print(most, response.status, body.hex(), open_then, count - len(left), sep="\n")
PY
}

# The idle connections of a case, $1 of them: the bound of 64 connections
# at once (docs/web.md) holds the threads to 65 with the one that accepts;
# below it, each connection has its own and a request beside them is
# answered while every one is still open.
idle_case() {
  local idle=4 bound=64 lines
  DODECA_SERVE_IDLE_SECONDS=$idle start_free first || {
    fail "no address printed: $(cat "$work/first.err")"
    return
  }
  mapfile -t lines < <(hang "$port" "$1" "$idle" 2>"$work/hang.err")
  if ((${#lines[@]} != 5)); then
    fail "the idle clients did not finish: ${lines[*]} $(cat "$work/hang.err")"
    return
  fi
  ((lines[0] <= bound + 1)) ||
    fail "the server had ${lines[0]} threads, more than $bound and the one that accepts"
  [[ "${lines[1]}" == 200 && "${lines[2]}" == "$(hex_of "$work/site/index.html")" ]] ||
    fail "/ beside the idle connections gave ${lines[1]}, not 200 and the site's index.html"
  if (($1 < bound)); then
    ((lines[3] == $1)) || fail "only ${lines[3]} of the $1 idle connections were open when / was answered"
  fi
  ((lines[4] == $1)) || fail "the server closed ${lines[4]} of the $1 idle connections, not all of them"
  check_index "$port"
  no_traceback first
}

# A site with links leading out of it and back into it, folders with and
# without index.html and a named pipe, beside a folder outside it; start
# serves it through $work/served, a link to it, so that the folder the
# server is given is not the one its files resolve into.
make_linked_site() {
  mkdir "$work/outside" "$work/site/sub" "$work/site/empty"
  echo 'outside the site: never served' >"$work/outside/secret"
  echo '<!DOCTYPE html><title>outside the site</title>' >"$work/outside/index.html"
  ln -s ../site/dodeca.wasm "$work/outside/back.wasm"
  echo '<!DOCTYPE html><title>a folder of the site</title>' >"$work/site/sub/index.html"
  echo 'a page of the folder' >"$work/site/sub/page.txt"
  echo 'a page of a folder without index.html' >"$work/site/empty/page.txt"
  ln -s "$work/outside" "$work/site/lnk"
  ln -s ../outside/secret "$work/site/secret.html"
  ln -s / "$work/site/root"
  ln -s dodeca.wasm "$work/site/alias.wasm"
  ln -s sub "$work/site/again"
  ln -s ../outside/back.wasm "$work/site/round.wasm"
  mkfifo "$work/site/pipe"
  ln -s pipe "$work/site/pipe.wasm"
  ln -s site "$work/served"
  site="$work/served"
}

# The paths of case $1 in make_linked_site's site, a line each with what it
# must get: a file under $work, whose bytes come with status 200;
# 301:PLACE, a redirect to PLACE; or 404, the answer of a file that is not
# there (/no-such-file's), which holds neither a listing nor anything from
# outside the site.
paths_of() {
  local rows=()
  case "$1" in
    link-out) rows=(
      '/lnk/secret 404' '/lnk/ 404' '/lnk 404' '/lnk/back.wasm site/dodeca.wasm' '/secret.html 404'
      '/root/etc/passwd 404' '/root/ 404') ;;
    link-in) rows=(
      '/alias.wasm site/dodeca.wasm' '/again/page.txt site/sub/page.txt' '/again/ site/sub/index.html'
      '/round.wasm site/dodeca.wasm' '/ site/index.html') ;;
    no-listing) rows=(
      '/empty/ 404' '/empty 404' '/empty/page.txt site/empty/page.txt' '/sub/ site/sub/index.html'
      '/sub 301:/sub/' '/sub/page.txt site/sub/page.txt') ;;
    dot-dot) rows=(
      '/../../etc/passwd 404' "/$(printf '../%.0s' {1..16})etc/passwd 404"
      "/$(printf '%%2E%%2E/%.0s' {1..16})etc/passwd 404" '/../outside/secret 404'
      '/%2e%2e/outside/secret 404' '/..%2foutside%2fsecret 404' '/sub/../../outside/secret 404'
      '/sub/../dodeca.wasm site/dodeca.wasm') ;;
    special-file) rows=('/pipe 404' '/pipe.wasm 404') ;;
  esac
  printf '%s\n' "${rows[@]}"
}

# GETs of each path after port $1, one connection each: a line each with
# the status, the Location or -, and the body in hex or -; one that fails
# or gets no answer in 10 s is "none - ERROR".
fetch() {
  python3 - "$@" <<'PY'
import http.client, sys
port = int(sys.argv[1])
for path in sys.argv[2:]:
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        print(response.status, response.getheader("Location") or "-", response.read().hex() or "-")
    except (OSError, http.client.HTTPException) as error:
        print("none", "-", type(error).__name__)
    finally:
        connection.close()
PY
}

paths_case() {
  local rows=() answers=() paths=(/no-such-file) row path want expected i=0
  make_linked_site
  start_free first || {
    fail "no address printed: $(cat "$work/first.err")"
    return
  }
  mapfile -t rows < <(paths_of "$case")
  for row in "${rows[@]}"; do
    paths+=("${row%% *}")
  done
  mapfile -t answers < <(fetch "$port" "${paths[@]}" 2>"$work/fetch.err")
  if ((${#answers[@]} != ${#paths[@]})); then
    fail "the requests did not finish: $(cat "$work/fetch.err")"
    return
  fi
  [[ "${answers[0]}" == "404 - "* ]] || fail "/no-such-file gave ${answers[0]:0:80}, not 404"
  for row in "${rows[@]}"; do
    ((i += 1))
    path="${row%% *}"
    want="${row#* }"
    case "$want" in
      404) expected="${answers[0]}" ;;
      301:*) expected="301 ${want#301:} -" ;;
      *) expected="200 - $(hex_of "$work/$want")" ;;
    esac
    [[ "${answers[i]}" == "$expected" ]] || fail "$path gave ${answers[i]:0:80}, not $want"
  done
  no_traceback first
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
    no_traceback first
    ;;
  idle-clients) idle_case 50 ;;
  idle-flood) idle_case 100 ;;
  link-out | link-in | no-listing | dot-dot | special-file) paths_case ;;
  *)
    echo "web_sh_test: no case $case" >&2
    exit 2
    ;;
esac
exit "$failed"
