#!/usr/bin/env bash
# The project's scripts as a user without root meets them:
#   scripts_test.sh CASE SCRIPTS_DIR
# CASE is one of:
#   install-without-sudo  a package is missing and there is no sudo: one line
#                         on standard error that says so and what to run,
#                         status 1, and nothing that claims to install;
#   build-dir-blocked     a build folder that another user made (root here,
#                         or a folder without write permission): one line
#                         with the command that gives it back, status 1;
#   build-dir-fine        the user's own build folder, and one not made yet:
#                         no word, status 0.
# The scripts run from a copy in a folder of the test's own, which any user
# can enter, as user nobody when the test runs as root.
set -uo pipefail
case="$1"
scripts="$(cd "$2" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/scripts" "$work/tree"
cp "$scripts/install-deps.sh" "$scripts/check-build-dirs.sh" "$work/scripts/"

failed=0
fail() {
  echo "$case: $*"
  failed=1
}

# The user of the test, who owns tree/: nobody when root.
if ((EUID == 0)); then
  user=nobody
  chown nobody: "$work/tree"
  as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
else
  user="$(id -un)"
  as_user() { "$@"; }
fi

# Run from tree/ with standard output and error kept apart.
run() {
  (cd "$work/tree" && as_user "$@" >"$work/out" 2>"$work/err")
  status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

one_line() { [[ -n "$1" && "$1" != *$'\n'* ]]; }

case "$case" in
  install-without-sudo)
    printf '# none of these exists\ndodeca-no-such-package\n' >"$work/scripts/packages-fake.txt"
    # A PATH with what the script needs and no sudo.
    mkdir "$work/bin"
    for tool in bash env dirname basename cat grep dpkg-query id; do
      ln -s "$(command -v "$tool")" "$work/bin/$tool"
    done
    run env PATH="$work/bin" "$work/scripts/install-deps.sh" fake
    ((status == 1)) || fail "status $status, not 1"
    [[ -z "$out" ]] || fail "standard output says '$out'"
    one_line "$err" || fail "standard error is not one line: '$err'"
    [[ "$err" == *dodeca-no-such-package* && "$err" == *"scripts/install-deps.sh fake' as root"* ]] ||
      fail "standard error does not name the package and the command: '$err'"
    [[ "$err" != *Installing* ]] || fail "it says it installs: '$err'"
    ;;
  build-dir-blocked)
    # Made by root, as a run of the scripts as root leaves them; or, for a
    # user who cannot make another's files, without write permission.
    mkdir -p "$work/tree/build/CMakeFiles" "$work/tree/build-sanitize"
    ((EUID == 0)) || chmod a-w "$work/tree/build/CMakeFiles" "$work/tree/build-sanitize"
    run "$work/scripts/check-build-dirs.sh" build build-sanitize
    chmod -R u+w "$work/tree"
    ((status == 1)) || fail "status $status, not 1"
    [[ -z "$out" ]] || fail "standard output says '$out'"
    one_line "$err" || fail "standard error is not one line: '$err'"
    [[ "$err" == *"sudo chown -R $user build build-sanitize"* ]] || fail "no command to give them back: '$err'"
    ;;
  build-dir-fine)
    as_user mkdir -p "$work/tree/build/CMakeFiles"
    as_user touch "$work/tree/build/CMakeCache.txt"
    run "$work/scripts/check-build-dirs.sh" build build-sanitize
    ((status == 0)) || fail "status $status, not 0"
    [[ -z "$out$err" ]] || fail "it says '$out$err'"
    ;;
  *)
    echo "usage: $0 install-without-sudo|build-dir-blocked|build-dir-fine SCRIPTS_DIR" >&2
    exit 2
    ;;
esac
exit "$failed"
