#!/usr/bin/env bash
# The project's scripts as a newcomer meets them:
#   scripts_test.sh CASE SCRIPTS_DIR [DODECA VERSION]
# CASE is one of:
#   install-without-sudo  a package is missing and there is no sudo: one line
#                         on standard error that says so and what to run,
#                         status 1, and nothing that claims to install;
#   build-dir-blocked     a build folder that another user made (root here,
#                         or a folder without write permission): one line
#                         with the command that gives it back, status 1;
#   build-dir-fine        the user's own build folder, and one not made yet:
#                         no word, status 0;
#   help                  every script, with --help and with -h: its usage on
#                         standard output, nothing on standard error, status
#                         0, and nothing installed, configured or built;
#   unknown-option        every script that takes options of its own, with
#                         one it does not know: one line on standard error
#                         naming it, status 2, nothing installed or built;
#   run-arguments         scripts/run.sh hands every argument, as given, to
#                         dodeca (DODECA, the one built, of VERSION), which
#                         answers;
#   test-arguments        scripts/test.sh hands CTest's options to both of
#                         its passes;
#   configure-quiet       the configure of run.sh on a machine without the
#                         web's and the tests' packages: no warning, and a
#                         line for each part left out naming the script
#                         that brings it; with the tests built and no
#                         emscripten, the warning that their web tests fail.
# The scripts run from a copy in a folder of the test's own, which any user
# can enter, as user nobody when the test runs as root in the first three
# cases; in the others, programs that install or build are stood in for by
# ones that write down how they were called.
set -uo pipefail
case="$1"
scripts="$(cd "$2" && pwd)"
dodeca="${3:-}"
version="${4:-}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/scripts" "$work/tree"
cp -r "$scripts/install-deps.sh" "$scripts/check-build-dirs.sh" "$scripts/lib" "$work/scripts/"

failed=0
fail() {
  echo "$case: $*"
  failed=1
}

# The user of the test, who owns tree/: nobody when root, in the cases of
# users and permissions.
if ((EUID == 0)) && [[ "$case" == install-without-sudo || "$case" == build-dir-* ]]; then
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

# Puts stand-ins for the programs that install, configure, build or test
# first on PATH: each writes its name and arguments, one line a call, into
# $work/called, and does what the function STAND_IN_NAME does, if defined
# in the stand-in's environment, else fails.
stand_in() {
  mkdir -p "$work/bin"
  for tool in "$@"; do
    cat >"$work/bin/$tool" <<STANDIN
#!/usr/bin/env bash
printf '%s' "$tool" >>"$work/called"
printf ' %q' "\$@" >>"$work/called"
echo >>"$work/called"
[[ -f "$work/bin/$tool.do" ]] || exit 1
source "$work/bin/$tool.do"
STANDIN
    chmod 755 "$work/bin/$tool"
  done
  PATH="$work/bin:$PATH"
  touch "$work/called"
}
called() { cat "$work/called"; }

# Every script of the folder: what a newcomer finds there and may run.
all_scripts() {
  local file
  for file in "$scripts"/*; do
    [[ -f "$file" && -x "$file" ]] && basename "$file"
  done
}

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
  help)
    cp -a "$scripts/." "$work/tree/scripts/"
    stand_in apt-get sudo cmake ctest emcmake dosbox Xvfb
    for name in $(all_scripts); do
      for option in --help -h; do
        : >"$work/called"
        run timeout 20 "$work/tree/scripts/$name" "$option"
        ((status == 0)) || fail "$name $option: status $status, not 0"
        [[ "$out" == "usage: scripts/$name "* && "$out" == *$'\n'* ]] ||
          fail "$name $option: standard output is not its usage: '$out'"
        [[ -z "$err" ]] || fail "$name $option: standard error says '$err'"
        [[ -z "$(called)" ]] || fail "$name $option ran $(called)"
      done
    done
    ;;
  unknown-option)
    cp -a "$scripts/." "$work/tree/scripts/"
    stand_in apt-get sudo cmake ctest emcmake dosbox Xvfb
    # run.sh hands everything to dodeca, which answers (run-arguments).
    for name in $(all_scripts); do
      [[ "$name" != run.sh ]] || continue
      : >"$work/called"
      run timeout 20 "$work/tree/scripts/$name" --no-such-option
      ((status == 2)) || fail "$name --no-such-option: status $status, not 2"
      [[ -z "$out" ]] || fail "$name --no-such-option: standard output says '$out'"
      one_line "$err" || fail "$name --no-such-option: standard error is not one line: '$err'"
      [[ "$err" == *--no-such-option* ]] || fail "$name --no-such-option: standard error does not name it: '$err'"
      [[ -z "$(called)" ]] || fail "$name --no-such-option ran $(called)"
    done
    ;;
  run-arguments)
    [[ -x "$dodeca" && -n "$version" ]] || {
      echo "$case: no dodeca and its version given" >&2
      exit 2
    }
    mkdir "$work/tree/scripts"
    cp -r "$scripts/run.sh" "$scripts/check-build-dirs.sh" "$scripts/install-deps.sh" "$scripts/lib" "$work/tree/scripts/"
    : >"$work/tree/scripts/packages-run.txt"
    stand_in cmake
    # The build leaves the dodeca that was built where run.sh starts it.
    printf '[[ "$1" != --build ]] || { mkdir -p build && ln -sf %q build/dodeca; }\n' "$dodeca" >"$work/bin/cmake.do"
    # Each case: the arguments, the status, and what dodeca says: the whole
    # of standard output, or the end of standard error.
    cases=(
      "--version|0|out|dodeca $version"
      "--terminal=bogus|2|err|dodeca: unknown terminal mode 'bogus'"
      "--bogus|2|err|dodeca: unknown argument '--bogus'"
      "--terminal=sixel --version|2|err|dodeca: --terminal and --version cannot be combined"
      "--terminal=sixel@blocks|2|err|dodeca: unknown terminal mode 'sixel blocks'"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r words expected stream says <<<"$entry"
      # '@' stands for a space inside one argument.
      read -r -a arguments <<<"$words"
      arguments=("${arguments[@]//@/ }")
      : >"$work/called"
      # Without a display and a terminal, so that a dodeca that got no
      # arguments ends at once rather than showing the demo.
      run env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$work/tree/scripts/run.sh" "${arguments[@]}" </dev/null
      ((status == expected)) || fail "run.sh $words: status $status, not $expected ($err)"
      if [[ "$stream" == out ]]; then
        [[ "$out" == "$says"* ]] || fail "run.sh $words: standard output is '$out', not dodeca's '$says'"
      else
        [[ "$(tail -n 1 <<<"$err")" == "$says"* ]] || fail "run.sh $words: dodeca did not say '$says': '$err'"
        [[ -z "$out" ]] || fail "run.sh $words: standard output says '$out'"
      fi
      grep -q -- '--build build' "$work/called" || fail "run.sh $words: nothing built: $(called)"
      for step in "configuring build/" "building build/dodeca" "starting build/dodeca"; do
        [[ "$err" == *"run.sh: $step"* ]] || fail "run.sh $words: it does not say it is $step: '$err'"
      done
    done
    ;;
  test-arguments)
    mkdir "$work/tree/scripts"
    cp -r "$scripts/test.sh" "$scripts/check-build-dirs.sh" "$scripts/install-deps.sh" "$scripts/lib" "$work/tree/scripts/"
    for list in run web dos test; do : >"$work/tree/scripts/packages-$list.txt"; done
    stand_in cmake ctest
    echo 'exit 0' | tee "$work/bin/cmake.do" >"$work/bin/ctest.do"
    cases=(
      "-R Raster|-R Raster"
      "-E web_@dos_ -j 1 --stop-on-failure|-E web_\\ dos_ -j 1 --stop-on-failure"
      "--tests-regex ^vga_ -VV|--tests-regex \\^vga_ -VV"
      "-j3 --rerun-failed|-j3 --rerun-failed"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r words expected <<<"$entry"
      read -r -a arguments <<<"$words"
      arguments=("${arguments[@]//@/ }")
      : >"$work/called"
      run "$work/tree/scripts/test.sh" "${arguments[@]}"
      ((status == 0)) || fail "test.sh $words: status $status ($err)"
      mapfile -t runs < <(grep '^ctest ' "$work/called")
      ((${#runs[@]} == 2)) || fail "test.sh $words: CTest ran ${#runs[@]} times, not twice: $(called)"
      # The arguments as the stand-in wrote them down (printf %q), last.
      [[ "${runs[0]:-}" == "ctest --test-dir build "*" $expected" ]] ||
        fail "test.sh $words: CTest in build/ was not given '$expected': ${runs[0]:-}"
      [[ "${runs[1]:-}" == "ctest --test-dir build-sanitize "*" $expected" ]] ||
        fail "test.sh $words: CTest in build-sanitize/ was not given '$expected': ${runs[1]:-}"
    done
    ;;
  configure-quiet)
    # GoogleTest is kept from being found, and the emscripten toolchain is
    # named where there is none.
    without_web=(-DDODECA_EMSCRIPTEN_TOOLCHAIN="$work/none/Emscripten.cmake")
    cases=(
      "run.sh's|-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|quiet"
      "with the tests|-DDODECA_TESTS=ON|warns"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r what options expected <<<"$entry"
      rm -rf "$work/build"
      output="$(cmake -S "$scripts/.." -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${without_web[@]}" \
        $options 2>&1)"
      status=$?
      ((status == 0)) || fail "$what configure: status $status: $output"
      [[ "$output" == *"-- emscripten not found: the web version is left out (scripts/web.sh brings it"* ]] ||
        fail "$what configure: no line that the web version is left out and what brings it: $output"
      [[ "$output" != *"Could NOT find"* ]] || fail "$what configure: a package search is reported: $output"
      if [[ "$expected" == quiet ]]; then
        [[ "$output" != *Warning* ]] || fail "$what configure warns: $output"
        [[ "$output" == *"-- GoogleTest or Xlib not found: the tests are left out (scripts/test.sh brings them"* ]] ||
          fail "$what configure: no line that the tests are left out and what brings them: $output"
      else
        [[ "$output" == *"CMake Warning"*"the web tests will fail"* ]] ||
          fail "$what configure: no warning that the web tests will fail: $output"
      fi
    done
    ;;
  *)
    echo "usage: $0 CASE SCRIPTS_DIR [DODECA VERSION] (the cases are listed at the top)" >&2
    exit 2
    ;;
esac
exit "$failed"
