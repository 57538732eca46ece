#!/usr/bin/env bash
# Install what is missing, build dodeca and start it: in a window on a
# desktop, in this terminal without one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/check-build-dirs.sh build
scripts/install-deps.sh run >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dodeca >&2
exec build/dodeca
