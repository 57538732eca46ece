#!/usr/bin/env bash
# DODECA.COM in DOSBox with a key already waiting when it starts: one pass,
# the banner with CR LF on standard output, errorlevel 35, and the key left
# in the keyboard buffer.  key_test.sh DOS_DIR
set -euo pipefail
dos_dir="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for program in DODECA PUTKEY HASKEY DRAWN NOOUTPUT; do
  cp "$dos_dir/$program.COM" "$work/"
done

# IF ERRORLEVEL n is true when the level is n or more. A false IF still
# opens its redirection, so facts are appended as lines, never signalled by
# a file's existence.
DOSBOX_LOG="$work/dosbox.log" "$root/scripts/dosbox-run.sh" "$work" max \
  'DRAWN.COM' \
  'IF ERRORLEVEL 1 ECHO a page was drawn before the run>>FOUND.TXT' \
  'PUTKEY.COM' \
  'IF ERRORLEVEL 1 ECHO the keyboard buffer was full>>FOUND.TXT' \
  'DODECA.COM > BANNER.TXT' \
  'IF ERRORLEVEL 35 ECHO errorlevel 35 or more>>FOUND.TXT' \
  'IF ERRORLEVEL 36 ECHO errorlevel 36 or more>>FOUND.TXT' \
  'HASKEY.COM' \
  'IF ERRORLEVEL 1 ECHO a key still waits>>FOUND.TXT' \
  'DRAWN.COM' \
  'IF ERRORLEVEL 1 ECHO the page at 0x0000 was drawn>>FOUND.TXT' \
  'IF ERRORLEVEL 2 ECHO the page at 0x4000 was drawn>>FOUND.TXT' \
  'NOOUTPUT.COM' \
  'IF ERRORLEVEL 255 ECHO without standard output, errorlevel 255>>FOUND.TXT'

failed=0
expected_banner="$work/expected-banner"
printf '3D transformations - by Vorbelkind\r\n' >"$expected_banner"
if ! cmp -s "$expected_banner" "$work/BANNER.TXT"; then
  echo "standard output was not exactly the banner with CR LF:"
  od -c "$work/BANNER.TXT" 2>&1 || true
  failed=1
fi

# Exactly one pass: the page at 0x0000 drawn, the one at 0x4000 never. The
# key still waits when NOOUTPUT.COM runs the program again with standard
# output closed: the banner fails, and the result -1 gives errorlevel 255.
expected_found="$work/expected-found"
printf '%s\n' 'errorlevel 35 or more' 'a key still waits' 'the page at 0x0000 was drawn' \
  'without standard output, errorlevel 255' >"$expected_found"
if ! tr -d '\r' <"$work/FOUND.TXT" | sed 's/ *$//' | diff -u "$expected_found" - ; then
  echo "the batch found other facts than expected (diff above)"
  failed=1
fi
if ((failed)); then
  echo "DOSBox said:"
  cat "$work/dosbox.log"
fi
exit "$failed"
