#!/usr/bin/env bash
# A browser test in a temporary folder of its own (TMPDIR), which must end
# with the status expected and leave that folder as empty as it found it,
# whichever way it ends:
#   clean_run.sh STATUS COMMAND...
set -uo pipefail
expected="$1"
shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
TMPDIR="$tmp" "$@"
status=$?
failed=0
if ((status != expected)); then
  echo "clean_run: status $status, not $expected"
  failed=1
fi
left="$(ls -A "$tmp")"
if [[ -n "$left" ]]; then
  echo "clean_run: left in the temporary folder:" $left
  failed=1
fi
exit "$failed"
