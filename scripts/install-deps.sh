#!/usr/bin/env bash
# Install the Debian packages of scripts/packages.txt that are missing, with
# apt-get (through sudo when not root). Does nothing when all are there.
#   scripts/install-deps.sh [bench]
# With "bench", those of scripts/packages-bench.txt too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

lists=("$here/packages.txt")
for extra in "$@"; do
  if [[ ! -f "$here/packages-$extra.txt" ]]; then
    echo "usage: $0 [bench]" >&2
    exit 2
  fi
  lists+=("$here/packages-$extra.txt")
done

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done < <(cat "${lists[@]}")

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run scripts/install-deps.sh as root (there is no sudo here) to install them." >&2
    exit 1
  fi
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
