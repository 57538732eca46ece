#!/usr/bin/env bash
# DODECA.IMG as a disk: 1,474,560 bytes, a FAT12 file system that mtools
# reads without a word, holding DODECA.COM byte for byte, and the boot
# sector's signature. Then dodeca-make-floppy's refusals: each a status, one
# line on standard error, and no image left behind.
#   floppy_image_test.sh DOS_DIR MAKE_FLOPPY
set -uo pipefail
dos_dir="$(realpath "$1")"
make_floppy="$(realpath "$2")"
image="$dos_dir/DODECA.IMG"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "$*"
  failed=1
}

[[ "$(stat -c %s "$image")" == 1474560 ]] || fail "DODECA.IMG is $(stat -c %s "$image") bytes, not 1474560"
[[ "$(od -An -tx1 -j510 -N2 "$image" | tr -d ' ')" == 55aa ]] || fail "the boot sector does not end in 55h AAh"
# mtools checks the boot sector's parameters against the disk's size.
if ! MTOOLS_SKIP_CHECK=0 mdir -i "$image" -b :: >"$work/listing" 2>"$work/mdir.err"; then
  fail "mdir cannot read the image: $(cat "$work/mdir.err")"
fi
[[ -s "$work/mdir.err" ]] && fail "mdir said: $(cat "$work/mdir.err")"
[[ "$(cat "$work/listing")" == "::/DODECA.COM" ]] || fail "the disk holds $(tr '\n' ' ' <"$work/listing"), not DODECA.COM alone"
mcopy -i "$image" ::DODECA.COM "$work/copied.com" 2>/dev/null || fail "mcopy cannot read DODECA.COM"
cmp -s "$work/copied.com" "$dos_dir/DODECA.COM" || fail "the disk's DODECA.COM is not the build's"
mlabel -i "$image" -s :: 2>/dev/null | grep -q 'DODECA' || fail "the volume label is not DODECA"

# Refusals. Each row: the status, the start of the line, and the arguments
# (files in the work folder).
head -c 511 "$dos_dir/BOOT.BIN" >"$work/short-boot"
head -c 65281 /dev/zero >"$work/large-program"
: >"$work/empty"
mkdir "$work/folder"
while IFS='|' read -r status message arguments; do
  out="$work/folder/out.img"
  # shellcheck disable=SC2086
  (cd "$work" && "$make_floppy" $arguments) >"$work/stdout" 2>"$work/stderr"
  got=$?
  [[ "$got" == "$status" ]] || fail "$arguments: status $got, not $status"
  [[ "$(wc -l <"$work/stderr")" == 1 ]] || fail "$arguments: not one line on standard error: $(cat "$work/stderr")"
  grep -q "^$message" "$work/stderr" || fail "$arguments: said '$(cat "$work/stderr")', not '$message…'"
  [[ -s "$work/stdout" ]] && fail "$arguments: wrote to standard output"
  [[ -e "$out" ]] && fail "$arguments: left an image behind"
  rm -f "$out"
done <<ROWS
2|usage: dodeca-make-floppy|$dos_dir/BOOT.BIN $dos_dir/LOADER.BIN
1|dodeca-make-floppy: cannot open 'absent'|absent $dos_dir/LOADER.BIN $dos_dir/DODECA.COM folder/out.img
1|dodeca-make-floppy: the boot sector is not 512 bytes|short-boot $dos_dir/LOADER.BIN $dos_dir/DODECA.COM folder/out.img
1|dodeca-make-floppy: the loader is 0 bytes|$dos_dir/BOOT.BIN empty $dos_dir/DODECA.COM folder/out.img
1|dodeca-make-floppy: the program is 0 bytes|$dos_dir/BOOT.BIN $dos_dir/LOADER.BIN empty folder/out.img
1|dodeca-make-floppy: the program is 65281 bytes|$dos_dir/BOOT.BIN $dos_dir/LOADER.BIN large-program folder/out.img
1|dodeca-make-floppy: cannot create 'folder/absent/out.img'|$dos_dir/BOOT.BIN $dos_dir/LOADER.BIN $dos_dir/DODECA.COM folder/absent/out.img
1|dodeca-make-floppy: cannot write '/dev/full': No space left on device|$dos_dir/BOOT.BIN $dos_dir/LOADER.BIN $dos_dir/DODECA.COM /dev/full
ROWS
exit "$failed"
