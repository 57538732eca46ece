#!/usr/bin/env bash
# Install what is missing, build dodeca and run every test twice: in a normal
# build (build/) and under AddressSanitizer with UndefinedBehaviorSanitizer
# (build-sanitize/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/check-build-dirs.sh build build-sanitize
scripts/install-deps.sh run web dos test

jobs="$(nproc 2>/dev/null || echo 2)"

run_suite() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODECA_TESTS=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDODECA_SANITIZE=ON -DDODECA_TESTS=ON
echo "All tests passed."
