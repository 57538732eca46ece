#!/usr/bin/env bash
# Count DODECA.COM's instructions a frame, by function, in the Unicorn CPU
# emulator: scripts/dos-profile.sh --help.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/dos-profile.sh [BUILD_DIR] [PROFILE_OPTION...]

Counts DODECA.COM's instructions a frame, by function, in the Unicorn CPU
emulator over the set-up and the whole cycle of 360 passes (a benchmark,
not a test; docs/dos.md). Installs the Debian packages of
scripts/packages-run.txt and packages-dos.txt that are missing (through
sudo when not root), builds the DOS programs into BUILD_DIR/dos and
dodeca-dos-profile into BUILD_DIR/bench/dos (BUILD_DIR is build unless
given), and runs it with these options of its own:
  --passes N          frames to count (360: the whole cycle)
  --com FILE          another .COM image (BUILD_DIR/dos/DODECA.COM)
  --elf FILE          the ELF file it is copied from, whose symbols name the
                      functions (the .COM's name with .elf, beside it)
For example: scripts/dos-profile.sh build --passes 90
USAGE
}
answer_help "$@"
build="$root/build"
if (($# > 0)) && [[ "$1" != -* ]]; then
  build="$1"
  shift
fi
# The profile's options are checked here, before the build, which a wrong
# one would otherwise cost; the profile checks their values.
options=("$@")
while (($# > 0)); do
  case "$1" in
    --passes=* | --com=* | --elf=*) shift ;;
    --passes | --com | --elf)
      (($# > 1)) || refuse "$1 needs a value"
      shift 2
      ;;
    *) refuse "unknown option '$1'" ;;
  esac
done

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
exec "$build/bench/dos/dodeca-dos-profile" --com "$build/dos/DODECA.COM" "${options[@]}"
