#!/usr/bin/env bash
# DODECA.COM in DOSBox on a machine without a VGA: it says so in one line
# on standard output, ends at once with errorlevel 1, and leaves the video
# mode as it found it (VMODE.COM reads it before and after).
#   no_vga_test.sh DOS_DIR MACHINE          MACHINE: hercules, ega, cga...
set -euo pipefail
dos_dir="$1"
machine="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$dos_dir/DODECA.COM" "$dos_dir/VMODE.COM" "$work/"

# A program that waited for a retrace here would never end: give it up
# after a minute.
DOSBOX_MACHINE="$machine" DOSBOX_TIMEOUT=60 DOSBOX_LOG="$work/dosbox.log" \
  "$root/scripts/dosbox-run.sh" "$work" max \
  'VMODE.COM >> MODES.TXT' \
  'DODECA.COM > OUT.TXT' \
  'IF ERRORLEVEL 1 ECHO errorlevel 1 or more>>FOUND.TXT' \
  'IF ERRORLEVEL 2 ECHO errorlevel 2 or more>>FOUND.TXT' \
  'VMODE.COM >> MODES.TXT'

failed=0
printf 'DODECA needs a VGA.\r\n' >"$work/expected-out"
if ! cmp -s "$work/expected-out" "$work/OUT.TXT"; then
  echo "on $machine, standard output was not the one line:"
  od -c "$work/OUT.TXT" 2>&1 || true
  failed=1
fi
if [[ "$(tr -d '\r' <"$work/FOUND.TXT" 2>/dev/null | sed 's/ *$//')" != 'errorlevel 1 or more' ]]; then
  echo "on $machine, the errorlevel was not 1:"
  cat "$work/FOUND.TXT" 2>&1 || true
  failed=1
fi
mapfile -t modes < <(tr -d '\r' <"$work/MODES.TXT")
if ((${#modes[@]} != 2)) || [[ "${modes[0]}" != "${modes[1]}" ]]; then
  echo "on $machine, the video mode was ${modes[0]:-?} before and ${modes[1]:-?} after"
  failed=1
fi
if ((failed)); then
  echo "DOSBox said:"
  cat "$work/dosbox.log"
fi
exit "$failed"
