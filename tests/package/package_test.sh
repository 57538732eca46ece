#!/usr/bin/env bash
# The installed programs, from an install and from the Debian package:
#   package_test.sh BUILD_DIR install|deb
# install: `cmake --install BUILD_DIR --prefix PREFIX` into a scratch prefix;
# deb: `cpack -G DEB`, lintian's verdict on it (no error), its control file
# (no line shown verbatim), and its files unpacked into a scratch root with
# dpkg-deb -x. Either way the installed
# dodeca-capture runs from another folder, the installed DODECA.COM is the
# build's, the installed README's links lead to installed files, both
# programs tell their version, and the manual pages render without a
# warning.
set -euo pipefail
build="$(cd "$1" && pwd)"
how="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "$how: $*"
  failed=1
}

case "$how" in
  install)
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
    prefix="$work/prefix"
    ;;
  deb)
    cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log"
    deb="$(ls "$work/package"/dodeca_*.deb)"
    lintian --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1 || true
    if grep -q '^E: ' "$work/lintian.txt"; then
      fail "lintian reports errors:"
      grep '^E: ' "$work/lintian.txt"
    fi
    # A long description line that starts with two spaces is shown verbatim.
    dpkg-deb -e "$deb" "$work/control"
    if grep -q '^  ' "$work/control/control"; then
      fail "the control file has lines shown verbatim:"
      grep '^  ' "$work/control/control"
    fi
    dpkg-deb -x "$deb" "$work/root"
    prefix="$work/root/usr"
    ;;
  *)
    echo "usage: $0 BUILD_DIR install|deb" >&2
    exit 2
    ;;
esac

for program in dodeca dodeca-capture; do
  [[ -x "$prefix/bin/$program" ]] || fail "no $prefix/bin/$program"
done
cmp -s "$build/dos/DODECA.COM" "$prefix/share/dodeca/DODECA.COM" || fail "share/dodeca/DODECA.COM is not the build's"
for doc in README.md LICENSE copyright changelog.gz; do
  [[ -s "$prefix/share/doc/dodeca/$doc" ]] || fail "no share/doc/dodeca/$doc"
done
# Every link of the installed README to a file leads to an installed one.
while read -r target; do
  [[ -e "$prefix/share/doc/dodeca/${target%%#*}" ]] || fail "the installed README links to $target, not installed"
done < <(grep -o '](\([^)#]*\)' "$prefix/share/doc/dodeca/README.md" 2>/dev/null | sed 's/^](//' |
  grep -v '^[a-z]*:' || true)

# From a folder of its own, far from the build.
mkdir "$work/elsewhere"
status=0
(cd "$work/elsewhere" && "$prefix/bin/dodeca-capture" --passes 2 --png a.png --frame 1 >banner.txt) || status=$?
((status == 35)) || fail "the installed dodeca-capture gave status $status, not 35"
[[ "$(head -c 8 "$work/elsewhere/a.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
  fail "the installed dodeca-capture wrote no PNG"
[[ "$(cat "$work/elsewhere/banner.txt")" == '3D transformations - by Vorbelkind' ]] || fail "no banner"

version="$(sed -n 's/^project(dodeca VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")"
for program in dodeca dodeca-capture; do
  said="$("$prefix/bin/$program" --version)" || fail "$program --version failed"
  [[ "$said" == "$program $version"* ]] || fail "$program --version says '$said', not '$program $version'"
done

for page in man6/dodeca.6.gz man1/dodeca-capture.1.gz; do
  if [[ ! -s "$prefix/share/man/$page" ]]; then
    fail "no share/man/$page"
    continue
  fi
  warnings="$(zcat "$prefix/share/man/$page" | groff -ww -man -z 2>&1)"
  [[ -z "$warnings" ]] || fail "$page: $warnings"
  man -l "$prefix/share/man/$page" >/dev/null 2>"$work/man.err" || fail "man -l $page failed"
  [[ ! -s "$work/man.err" ]] || fail "man -l $page: $(cat "$work/man.err")"
done
exit "$failed"
