#!/usr/bin/env bash
# Install what is missing, build dodeca and start it with the arguments
# given: in a window on a desktop, in this terminal without one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/run.sh [DODECA_OPTION...]

Installs the Debian packages of scripts/packages-run.txt that are missing
(through sudo when not root), builds build/dodeca and starts it with the
options given: in a window when there is a display, else in this terminal.
dodeca's options:
  --terminal=auto|kitty|sixel|blocks   how the terminal shows the picture
  --version                            print dodeca's version and exit
Any other word is dodeca's usage error. Any key, or closing the window,
ends the run; the banner follows and the status is 35. Once built,
build/dodeca --help and man docs/man/dodeca.6 say more.
USAGE
}
answer_help "$@"

# Each step says what it is doing first, so that a long one (the packages'
# download, the first build) reads as a wait, not a hang. All of it goes to
# standard error: standard output is dodeca's own.
step() { echo "run.sh: $*" >&2; }
cd "$root"
scripts/check-build-dirs.sh build
step "checking the packages of scripts/packages-run.txt, installing those missing"
scripts/install-deps.sh run >&2
step "configuring build/ with CMake"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
step "building build/dodeca (a few minutes the first time)"
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dodeca >&2
step "starting build/dodeca${*:+ $*}"
exec build/dodeca "$@"
