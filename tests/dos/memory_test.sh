#!/usr/bin/env bash
# DODECA.COM in DOSBox with conventional memory taken away by LOADFIX -KB.
# With less than its 64 KiB segment (EXPECT "short") it says so in one line
# on standard output, ends at once with errorlevel 2 and leaves the display
# in text mode; with enough ("enough") it runs as it always does: with a key
# waiting (PUTKEY.COM) one pass, the banner, errorlevel 35, text mode.
#   memory_test.sh DOS_DIR KB EXPECT
set -euo pipefail
dos_dir="$1"
kilobytes="$2"
expect="$3"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$dos_dir/DODECA.COM" "$dos_dir/PUTKEY.COM" "$dos_dir/VMODE.COM" "$work/"

case "$expect" in
  short)
    key=REM
    printf 'DODECA needs 64 KB of free conventional memory.\r\n' >"$work/expected-out"
    expected_level='errorlevel 2'
    ;;
  enough)
    key=PUTKEY.COM
    printf '3D transformations - by Vorbelkind\r\n' >"$work/expected-out"
    expected_level='errorlevel 35'
    ;;
  *)
    echo "usage: $0 DOS_DIR KB short|enough" >&2
    exit 2
    ;;
esac

# IF ERRORLEVEL n is true when the level is n or more, and a false IF still
# opens its redirection: the level is found by jumps, and only the one line
# of the label reached writes the file. A program that used memory it was
# not given could hang here: give the run up after a minute.
DOSBOX_TIMEOUT=60 DOSBOX_LOG="$work/dosbox.log" "$root/scripts/dosbox-run.sh" "$work" max \
  "LOADFIX -$kilobytes" \
  'MEM > MEM.TXT' \
  "$key" \
  'DODECA.COM > OUT.TXT' \
  'IF ERRORLEVEL 36 GOTO other' \
  'IF ERRORLEVEL 35 GOTO banner' \
  'IF ERRORLEVEL 3 GOTO other' \
  'IF ERRORLEVEL 2 GOTO memory' \
  'GOTO other' \
  ':banner' \
  'ECHO errorlevel 35>LEVEL.TXT' \
  'GOTO done' \
  ':memory' \
  'ECHO errorlevel 2>LEVEL.TXT' \
  'GOTO done' \
  ':other' \
  'ECHO another errorlevel>LEVEL.TXT' \
  ':done' \
  'LOADFIX -F' \
  'VMODE.COM > MODE.TXT'

failed=0
if ! cmp -s "$work/expected-out" "$work/OUT.TXT"; then
  echo "with $kilobytes KB taken, standard output was not the one line:"
  od -c "$work/OUT.TXT" 2>&1 || true
  failed=1
fi
level="$(tr -d '\r' <"$work/LEVEL.TXT" 2>/dev/null | sed 's/ *$//')" || true
if [[ "$level" != "$expected_level" ]]; then
  echo "with $kilobytes KB taken, the run ended with ${level:-no errorlevel found}, not $expected_level"
  failed=1
fi
if [[ "$(tr -d '\r' <"$work/MODE.TXT" 2>/dev/null)" != 03 ]]; then
  echo "with $kilobytes KB taken, the video mode afterwards was $(tr -d '\r' <"$work/MODE.TXT" 2>/dev/null), not 03 (text)"
  failed=1
fi
if ((failed)); then
  echo "DOS said of the memory left:"
  cat "$work/MEM.TXT" 2>&1 || true
  echo "DOSBox said:"
  cat "$work/dosbox.log"
fi
exit "$failed"
