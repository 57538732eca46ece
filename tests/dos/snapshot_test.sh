#!/usr/bin/env bash
# DODSNAP.COM in DOSBox against dodeca-capture on the host, at the end of
# pass N:  snapshot_test.sh DOS_DIR CAPTURE COMPARE N
set -euo pipefail
dos_dir="$1" capture="$2" compare="$3" passes="$4"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$dos_dir/DODSNAP.COM" "$work/c/"

DOSBOX_LOG="$work/dosbox.log" "$root/scripts/dosbox-run.sh" "$work/c" max "DODSNAP.COM $passes > BANNER.TXT"
if [[ ! -s "$work/c/START.BIN" ]]; then
  echo "DODSNAP.COM left no snapshot; DOSBox said:"
  cat "$work/dosbox.log"
  exit 1
fi
# The capture tool exits with the program's status, 35 after the banner.
status=0
"$capture" --passes "$passes" --vram "$work/vram.bin" --dac "$work/dac.bin" --raw "$work/raw.bin" >/dev/null ||
  status=$?
if ((status != 35)); then
  echo "dodeca-capture ended with status $status"
  exit 1
fi

"$compare" "$passes" "$work/vram.bin" "$work/dac.bin" "$work/raw.bin" \
  "$work/c/VRAM.BIN" "$work/c/DAC.BIN" "$work/c/START.BIN"
