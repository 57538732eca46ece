#!/usr/bin/env bash
# Count DODECA.COM's instructions a frame, by function, in the Unicorn CPU
# emulator over the set-up and the whole cycle of 360 passes (a benchmark,
# not a test; bench/dos/dos_profile.py says how it counts):
#   scripts/dos-profile.sh [BUILD_DIR] [dos_profile.py options...]
# BUILD_DIR is the host build (build by default); the DOS programs are built
# first, into BUILD_DIR/dos.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift $(($# > 0 ? 1 : 0))

"$root/scripts/check-build-dirs.sh" "$build"
"$root/scripts/install-deps.sh" run dos
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target dodeca_dos >/dev/null
exec "$root/bench/dos/dos_profile.py" --com "$build/dos/DODECA.COM" \
  --map "$build/dos/platform/dos/DODECA.map" "$@"
