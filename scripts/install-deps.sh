#!/usr/bin/env bash
# Install the Debian packages of the named lists that are missing, with
# apt-get (through sudo when not root). Does nothing when all are there.
#   scripts/install-deps.sh LIST...
# Each LIST is a file scripts/packages-LIST.txt:
#   run    building and running dodeca and dodeca-capture (scripts/run.sh)
#   web    building and serving the web version (scripts/web.sh)
#   dos    DOSBox and the CPU emulator, for DODECA.COM's tests and benchmarks
#   test   the rest of what the tests use (scripts/test.sh: run web dos test)
#   bench  the host benchmark (scripts/bench.sh: run bench)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  echo "usage: $0 LIST... (each of run, web, dos, test, bench)" >&2
  exit 2
}
(($# > 0)) || usage
lists=()
for name in "$@"; do
  [[ "$name" =~ ^[a-z]+$ && -f "$here/packages-$name.txt" ]] || usage
  lists+=("$here/packages-$name.txt")
done

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  [[ " ${missing[*]} " == *" $package "* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done < <(cat "${lists[@]}")

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "$(basename "$0"): missing packages, and no sudo to install them with: ${missing[*]};" \
      "run 'scripts/install-deps.sh $*' as root" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
