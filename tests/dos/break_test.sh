#!/usr/bin/env bash
# The break in DOSBox: DODBREAK.COM 3 is the demo with a keyboard test that
# raises interrupt 23h at the end of pass 3, as DOS does on Ctrl-C or
# Ctrl-Break, and ends the program as DOS does when the handler asks it to
# (its errorlevel 3). The handler must give the text mode back (VMODE.COM
# reads it afterwards) and the run must end without the banner.
#   break_test.sh DOS_DIR [MACHINE]
set -euo pipefail
dos_dir="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$dos_dir/DODBREAK.COM" "$dos_dir/VMODE.COM" "$work/"

# Without a handler that ends it, the run would go on for ever.
DOSBOX_MACHINE="${2:-vgaonly}" DOSBOX_TIMEOUT=60 DOSBOX_LOG="$work/dosbox.log" \
  "$root/scripts/dosbox-run.sh" "$work" max \
  'DODBREAK.COM 3 > OUT.TXT' \
  'IF ERRORLEVEL 3 ECHO errorlevel 3 or more>>FOUND.TXT' \
  'IF ERRORLEVEL 4 ECHO errorlevel 4 or more>>FOUND.TXT' \
  'VMODE.COM > MODE.TXT'

failed=0
if [[ -s "$work/OUT.TXT" ]]; then
  echo "the break printed something:"
  od -c "$work/OUT.TXT"
  failed=1
fi
if [[ "$(tr -d '\r' <"$work/FOUND.TXT" 2>/dev/null | sed 's/ *$//')" != 'errorlevel 3 or more' ]]; then
  echo "the run did not end as the handler asked DOS to (errorlevel 3):"
  cat "$work/FOUND.TXT" 2>&1 || true
  failed=1
fi
if [[ "$(tr -d '\r' <"$work/MODE.TXT")" != 03 ]]; then
  echo "after the break the video mode was $(tr -d '\r' <"$work/MODE.TXT"), not 03 (text)"
  failed=1
fi
if ((failed)); then
  echo "DOSBox said:"
  cat "$work/dosbox.log"
fi
exit "$failed"
