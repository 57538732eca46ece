#!/usr/bin/env bash
# Install the Debian packages of the named lists that are missing, with
# apt-get (through sudo when not root): scripts/install-deps.sh --help.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/install-deps.sh LIST...

Installs the Debian packages of scripts/packages-LIST.txt that are missing,
with apt-get, through sudo when not root; does nothing when all are there.
  run    building and running dodeca and dodeca-capture (scripts/run.sh)
  web    building and serving the web version (scripts/web.sh)
  dos    DOSBox and the CPU emulator, for DODECA.COM's tests and benchmarks
  test   the rest of what the tests use (scripts/test.sh: run web dos test)
  bench  the benchmarks (scripts/bench.sh, scripts/terminal-bench.sh: run bench)
USAGE
}
answer_help "$@"
(($# > 0)) || refuse "no list given: run, web, dos, test or bench"
lists=()
for name in "$@"; do
  [[ "$name" != -* ]] || refuse "unknown option '$name'"
  [[ "$name" =~ ^[a-z]+$ && -f "$here/packages-$name.txt" ]] || refuse "unknown list '$name', not run, web, dos, test or bench"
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
