#!/usr/bin/env bash
# Install what is missing, build dodeca's web version with Debian's
# emscripten into build-web/ and serve its site on 127.0.0.1:
#   scripts/web.sh [PORT]        # 8000 unless given
#   scripts/web.sh --build-only
# build-web/site (index.html, dodeca.js, dodeca.wasm) is all the page needs:
# any static web server can serve it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

port=8000
serve=1
case "${1:-}" in
  --build-only) serve=0 ;;
  "") ;;
  *[!0-9]*)
    echo "usage: $0 [PORT | --build-only]" >&2
    exit 2
    ;;
  *) port="$1" ;;
esac

scripts/check-build-dirs.sh build-web
scripts/install-deps.sh web >&2
# emcc's optimiser runs node modules from Debian's own folder.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)" >&2
if ((serve == 0)); then
  exit 0
fi
echo "dodeca: open http://127.0.0.1:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
