#!/usr/bin/env bash
# Check, before a build starts, that the build folders it uses can be
# written by whoever runs it:
#   scripts/check-build-dirs.sh DIR...
# A folder that another user built (root, say) stops CMake in a wall of
# "Permission denied" errors; this says so in one line, with the command that
# gives the folders back, and exits 1. A folder that does not exist yet needs
# a writable parent.
set -euo pipefail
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
