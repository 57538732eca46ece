#!/usr/bin/env bash
# Count DODECA.COM's instructions a frame, by function, in the Unicorn CPU
# emulator over the set-up and the whole cycle of 360 passes (a benchmark,
# not a test; bench/dos/instruction_profile.h says how it counts):
#   scripts/dos-profile.sh [BUILD_DIR] [dodeca-dos-profile options...]
# BUILD_DIR is the host build (build by default); the DOS programs are built
# first, into BUILD_DIR/dos, and the profile program into BUILD_DIR/bench/dos.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift $(($# > 0 ? 1 : 0))

"$root/scripts/check-build-dirs.sh" "$build"
"$root/scripts/install-deps.sh" run dos
# Configured again, so that a build folder made before libunicorn-dev was
# installed finds it now.
cmake -S "$root" -B "$build" >/dev/null
if ! grep -q '^UNICORN_FOUND:INTERNAL=1$' "$build/CMakeCache.txt"; then
  echo "dos-profile: CMake finds no Unicorn (libunicorn-dev, through pkg-config) for $build" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target dodeca_dos dodeca-dos-profile >/dev/null
exec "$build/bench/dos/dodeca-dos-profile" --com "$build/dos/DODECA.COM" \
  --map "$build/dos/platform/dos/DODECA.map" "$@"
