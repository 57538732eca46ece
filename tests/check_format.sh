#!/usr/bin/env bash
# Every C++ source and header of the project in the style of .clang-format:
#   check_format.sh SOURCE_DIR
# clang-format 14 is the one that formats the tree (Debian 12's); another
# version lays some lines out differently, so under one the check is
# skipped (status 77) rather than failed.
set -euo pipefail
root="$1"
if ! command -v clang-format >/dev/null; then
  echo "clang-format not found (scripts/install-deps.sh test installs it)"
  exit 1
fi
version="$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')"
if [[ "$version" != 14 ]]; then
  echo "clang-format $version is not 14, the version that formats this tree: not checked"
  exit 77
fi
cd "$root"
mapfile -t files < <(find src platform apps bench tests packaging -name '*.cpp' -o -name '*.h' | sort)
if ! report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)"; then
  # One line a file: where its first unformatted line is.
  grep -o '^[^:]*:[0-9]*' <<<"$report" | sort -t: -k1,1 -u | sed 's/^/not formatted: /'
  echo "format them with: clang-format -i FILE..."
  exit 1
fi
