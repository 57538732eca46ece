#!/usr/bin/env bash
# Check, before a build starts, that the build folders it uses can be
# written by whoever runs it: scripts/check-build-dirs.sh --help.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"

usage() {
  cat <<'USAGE'
usage: scripts/check-build-dirs.sh DIR...

Checks that each build folder DIR can be written by whoever runs it, as
every script that builds does first. A folder that another user built (root,
say) stops CMake in a wall of "Permission denied" errors; this says so in
one line, with the command that gives the folders back, and exits 1. A
folder that does not exist yet needs a writable parent. Nothing is printed
when all is well.
USAGE
}
answer_help "$@"
(($# > 0)) || refuse "no folder given"
for dir in "$@"; do
  [[ "$dir" != -* ]] || refuse "unknown option '$dir'"
done
user="$(id -un 2>/dev/null || id -u)"

blocked=()
for dir in "$@"; do
  if [[ -e "$dir" ]]; then
    if [[ ! -d "$dir" ]] || [[ -n "$(find "$dir" ! -writable -print -quit 2>&1)" ]]; then
      blocked+=("$dir")
    fi
  else
    parent="$(dirname "$dir")"
    if [[ ! -w "$parent" ]]; then
      echo "cannot make $dir: $(cd "$parent" && pwd) is not writable by $user" >&2
      exit 1
    fi
  fi
done

if ((${#blocked[@]} > 0)); then
  them="$( ((${#blocked[@]} == 1)) && echo it || echo them)"
  echo "${blocked[*]}: not writable by $user (built by another user?); give $them back with" \
    "'sudo chown -R $user ${blocked[*]}' or remove $them, then run this again" >&2
  exit 1
fi
