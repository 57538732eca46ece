#!/usr/bin/env bash
# Install what is missing, build dodeca's web version with Debian's
# emscripten into build-web/ (its site and the page in one file) and serve
# its site on 127.0.0.1: scripts/web.sh --help.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/web.sh [PORT]              build, then serve on PORT (8000)
       scripts/web.sh --build-only        build only: the site and dodeca.html
       scripts/web.sh --serve DIR [PORT]  serve a site already built, as it is

Installs the Debian packages of scripts/packages-web.txt that are missing
(through sudo when not root), builds the WebAssembly version into
build-web/site and serves it on 127.0.0.1, printing the address to open;
Ctrl-C stops the server. build-web/site (index.html, dodeca.js,
dodeca.wasm) is all the page needs: any static web server can serve it
(docs/web.md). build-web/dodeca.html is the same page in one file, the
program inside it: it runs opened from disk, to keep or send as it is.
USAGE
}

port=8000
build=1
serve=1
site=build-web/site
answer_help "$@"
case "${1:-}" in
  --build-only)
    (($# == 1)) || refuse "--build-only takes nothing more"
    serve=0
    ;;
  --serve)
    (($# == 2 || $# == 3)) || refuse "--serve takes a folder and at most a port"
    build=0
    # The folder is the caller's, named from where the caller stands.
    if [[ ! -f "$2/index.html" ]]; then
      echo "dodeca: $2 is not a built site: it has no index.html" >&2
      exit 1
    fi
    site="$(cd "$2" && pwd)"
    port="${3:-$port}"
    ;;
  -*) refuse "unknown option '$1'" ;;
  *)
    (($# <= 1)) || refuse "one port at most"
    port="${1:-$port}"
    ;;
esac
# The port is checked before anything is installed or built, so that a wrong
# one costs nothing; the length test keeps bash's arithmetic from wrapping a
# long number into range.
if [[ "$port" == *[!0-9]* || -z "$port" ]]; then
  refuse "'$port' is not a port: give a number from 1 to 65535"
fi
if ((${#port} > 5 || 10#$port < 1 || 10#$port > 65535)); then
  refuse "$port is not a port: give one from 1 to 65535"
fi
port=$((10#$port))

cd "$root"
if ((build == 1)); then
  scripts/check-build-dirs.sh build-web
  scripts/install-deps.sh web >&2
  # emcc's optimiser runs node modules from Debian's own folder.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >&2
  cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)" >&2
fi
if ((serve == 0)); then
  exit 0
fi
# The server binds first and then prints the address it serves; a busy port
# is one line and status 1.
exec python3 scripts/serve-site.py "$site" "$port"
