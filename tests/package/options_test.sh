#!/usr/bin/env bash
# --help and --version of both programs, in the GNU style: the usage (which
# names --help and --version too) or the version on standard output and
# status 0; an unknown argument is one line on standard error and status 2.
# Then a table of command lines, each run on the programs its row names:
# the help or the version that cannot be written, and usage errors that
# name what is wrong.
#   options_test.sh VERSION DODECA DODECA_CAPTURE
set -uo pipefail
version="$1"
shift
failed=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for program in "$@"; do
  name="$(basename "$program")"
  out="$("$program" --help 2>/dev/null)"
  status=$?
  ((status == 0)) && [[ "$out" == usage:\ "$name"* && "$out" == *--help* && "$out" == *--version* ]] || {
    echo "$name --help: status $status, said '$out'"
    failed=1
  }
  out="$("$program" --version 2>/dev/null)"
  status=$?
  ((status == 0)) && [[ "$out" == "$name $version" ]] || {
    echo "$name --version: status $status, said '$out'"
    failed=1
  }
  err="$("$program" --no-such-option 2>&1 >/dev/null)"
  status=$?
  ((status == 2)) && [[ "$err" == "$name: "* && "$err" != *$'\n'* ]] || {
    echo "$name --no-such-option: status $status, said '$err'"
    failed=1
  }
done

# Each row: the programs it is for (both, or dodeca), where standard output
# goes, the arguments, the status, and how the one line on standard error
# begins (NAME for the program's name), or nothing when there is to be no
# line. Standard output goes to a file, to /dev/full, closed, or into a pipe
# whose reader has gone (with SIGPIPE's default action, as from a shell). A
# text that cannot be written gives 255, as the banner's failure does.
rows="$(
  cat <<'ROWS'
both|file|--no-such-option|2|NAME: unknown argument '--no-such-option' (
both|full|--help|255|
both|closed|--help|255|
both|pipe|--help|255|
both|full|--version|255|
both|closed|--version|255|
both|pipe|--version|255|
dodeca|file|--help --version|2|NAME: --help and --version cannot be combined (
dodeca|file|--version --help|2|NAME: --help and --version cannot be combined (
dodeca|file|--version extra|2|NAME: unexpected argument 'extra' (
dodeca|file|--help extra|2|NAME: unexpected argument 'extra' (
dodeca|file|extra|2|NAME: unexpected argument 'extra' (
dodeca|file|--help --no-such-option|2|NAME: unknown argument '--no-such-option' (
dodeca|file|--terminal=bogus|2|NAME: unknown terminal mode 'bogus', not auto, kitty, sixel or blocks (
dodeca|file|--terminal=|2|NAME: unknown terminal mode '', not auto, kitty, sixel or blocks (
dodeca|file|--terminal=Sixel|2|NAME: unknown terminal mode 'Sixel', not auto, kitty, sixel or blocks (
dodeca|file|--terminal|2|NAME: --terminal needs a mode, as --terminal=MODE (
dodeca|file|--terminal=sixel --terminal=kitty|2|NAME: --terminal given twice (
dodeca|file|--terminal=kitty --help|2|NAME: --terminal and --help cannot be combined (
dodeca|file|--version --terminal=blocks|2|NAME: --terminal and --version cannot be combined (
dodeca|file|--fullscreen --help|2|NAME: --fullscreen and --help cannot be combined (
dodeca|file|--version --fullscreen|2|NAME: --fullscreen and --version cannot be combined (
dodeca|file|--fullscreen --fullscreen|2|NAME: --fullscreen given twice (
dodeca|file|--fullscreen=yes|2|NAME: unknown argument '--fullscreen=yes' (
ROWS
)"
# A pipe with no reader: the FIFO is opened for reading and writing (which
# does not wait), a writer is opened beside it, and the reader closed.
mkfifo "$work/pipe"
while IFS='|' read -r programs output arguments expected_status expected_error; do
  read -ra words <<<"$arguments"
  for program in "$@"; do
    name="$(basename "$program")"
    [[ "$programs" == both || "$programs" == "$name" ]] || continue
    case "$output" in
    file) "$program" "${words[@]}" >"$work/stdout" 2>"$work/stderr" ;;
    full) "$program" "${words[@]}" >/dev/full 2>"$work/stderr" ;;
    closed) "$program" "${words[@]}" >&- 2>"$work/stderr" ;;
    pipe)
      exec 6<>"$work/pipe" 7>"$work/pipe"
      exec 6<&-
      env --default-signal=PIPE "$program" "${words[@]}" >&7 2>"$work/stderr" 7>&-
      ;;
    esac
    status=$?
    [[ "$output" == pipe ]] && exec 7>&-
    err="$(cat "$work/stderr")"
    line="${expected_error/#NAME/$name}"
    ok=1
    ((status == expected_status)) || ok=0
    if [[ -z "$expected_error" ]]; then
      [[ -z "$err" ]] || ok=0
    else
      [[ "$err" == "$line"* && "$err" != *$'\n'* ]] || ok=0
    fi
    [[ "$output" == file && "$expected_status" == 2 && -s "$work/stdout" ]] && ok=0
    ((ok)) || {
      echo "$name $arguments (standard output: $output): status $status (wanted $expected_status)," \
        "said '$err' (wanted ${line:+a line beginning }'$line')"
      failed=1
    }
  done
done <<<"$rows"
exit "$failed"
