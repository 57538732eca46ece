#!/usr/bin/env bash
# Install what is missing, build dodeca and run the tests twice: in a normal
# build (build/) and, when those pass, under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-sanitize/). Arguments go to CTest in
# both passes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/test.sh [CTEST_OPTION...]

Installs the missing Debian packages of scripts/packages-run.txt,
packages-web.txt, packages-dos.txt and packages-test.txt (through sudo when
not root), then builds everything and runs the tests with CTest in build/
and, when they all pass, again in build-sanitize/ under AddressSanitizer and
UndefinedBehaviorSanitizer. These CTest options go to both passes:
  -R, --tests-regex REGEX      only the tests whose names match REGEX
  -E, --exclude-regex REGEX    all but the tests whose names match REGEX
  -L, --label-regex REGEX      only the tests with a label matching REGEX
  -LE, --label-exclude REGEX   all but the tests with a label matching REGEX
  -I, --tests-information LIST the tests by number (CTest's -I)
  -j, --parallel N             N tests at a time (as many as cores unless given)
  --repeat MODE:N              until-fail:N, until-pass:N or after-timeout:N
  --timeout SECONDS            a time limit for each test that has none
  --stop-on-failure            stop at the first test that fails
  --rerun-failed               only the tests that failed last time
  --schedule-random            the tests in a random order
  -V, --verbose / -VV, --extra-verbose / -Q, --quiet / --progress
For example: scripts/test.sh -R Raster
USAGE
}

# CTest takes an option it does not know without a word and runs every test,
# so a mistyped one would cost a whole run: only these are passed on.
answer_help "$@"
ctest_options=()
while (($# > 0)); do
  case "$1" in
    -R | --tests-regex | -E | --exclude-regex | -L | --label-regex | -LE | --label-exclude | \
      -I | --tests-information | -j | --parallel | --repeat | --timeout)
      (($# > 1)) || refuse "$1 needs a value"
      ctest_options+=("$1" "$2")
      shift 2
      ;;
    -j[0-9]* | --stop-on-failure | --rerun-failed | --schedule-random | \
      -V | --verbose | -VV | --extra-verbose | -Q | --quiet | --progress)
      ctest_options+=("$1")
      shift
      ;;
    *) refuse "unknown option '$1'" ;;
  esac
done

cd "$root"
scripts/check-build-dirs.sh build build-sanitize
scripts/install-deps.sh run web dos test

jobs="$(nproc 2>/dev/null || echo 2)"

run_suite() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "${ctest_options[@]}"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODECA_TESTS=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDODECA_SANITIZE=ON -DDODECA_TESTS=ON
echo "All tests passed."
