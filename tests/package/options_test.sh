#!/usr/bin/env bash
# --help and --version of both programs, in the GNU style: the usage (which
# names --help and --version too) or the version on standard output and
# status 0; an unknown argument is one line on standard error and status 2.
#   options_test.sh VERSION DODECA DODECA_CAPTURE
set -uo pipefail
version="$1"
shift
failed=0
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
exit "$failed"
