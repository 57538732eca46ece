#!/usr/bin/env bash
# The installed programs, from an install and from the Debian package:
#   package_test.sh BUILD_DIR install|deb
# install: `cmake --install BUILD_DIR --prefix PREFIX` into a scratch prefix;
# deb: `cpack -G DEB`, lintian's verdict on it (no error, no warning), its
# control file (no line shown verbatim), and its files unpacked into a
# scratch root with dpkg-deb -x. Either way the installed
# dodeca-capture runs from another folder, the installed DODECA.COM is the
# build's, the installed README's links lead to installed files, both
# programs tell their version, the manual pages render without a warning,
# and the menu entry is whole: one desktop entry and its AppStream metadata,
# which desktop-file-validate and appstreamcli pass without a word, of one
# id, and its icon in the hicolor theme at each size its folder names, the
# solid alone on a transparent ground.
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
    if grep -q '^[EW]: ' "$work/lintian.txt"; then
      fail "lintian reports errors or warnings:"
      grep '^[EW]: ' "$work/lintian.txt"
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
for dos_file in DODECA.COM DODECA.IMG; do
  cmp -s "$build/dos/$dos_file" "$prefix/share/dodeca/$dos_file" || fail "share/dodeca/$dos_file is not the build's"
done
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

# The menu entry: share/applications holds one desktop entry, whose name is
# the id that the metadata and the icon are named by too.
mapfile -t entries < <(find "$prefix/share/applications" -name '*.desktop' 2>/dev/null | sort)
if ((${#entries[@]} != 1)); then
  fail "share/applications holds ${#entries[@]} desktop entries, not one"
else
  entry="${entries[0]}"
  id="$(basename "$entry" .desktop)"
  [[ "$id" =~ ^[a-z][a-z0-9]*(\.[a-z][a-z0-9_]*){2,}$ ]] || fail "the desktop entry's name $id is no lowercase reverse-DNS id"
  said="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate fails on $id.desktop"
  [[ -z "$said" ]] || fail "desktop-file-validate on $id.desktop: $said"
  # A key of the group GROUP: the main entry's unless one is named.
  key() { sed -n "/^\[${2:-Desktop Entry}\]$/,/^\[/s/^$1=//p" "$entry"; }
  [[ "$(key Type)" == Application ]] || fail "$id.desktop: Type is '$(key Type)', not Application"
  [[ "$(key Exec)" == dodeca ]] || fail "$id.desktop: Exec is '$(key Exec)', not dodeca"
  [[ "$(key Terminal)" == false ]] || fail "$id.desktop: Terminal is '$(key Terminal)', not false"
  [[ "$(key Icon)" == "$id" ]] || fail "$id.desktop: Icon is '$(key Icon)', not $id"
  [[ "$(key Actions)" == 'fullscreen;' ]] || fail "$id.desktop: Actions is '$(key Actions)', not fullscreen;"
  action='Desktop Action fullscreen'
  [[ "$(key Name "$action")" == 'Full screen' ]] ||
    fail "$id.desktop: the full-screen action's Name is '$(key Name "$action")', not Full screen"
  [[ "$(key Exec "$action")" == 'dodeca --fullscreen' ]] ||
    fail "$id.desktop: the full-screen action's Exec is '$(key Exec "$action")', not dodeca --fullscreen"

  metainfo="$prefix/share/metainfo/$id.metainfo.xml"
  if [[ ! -s "$metainfo" ]]; then
    fail "no share/metainfo/$id.metainfo.xml"
  else
    # --pedantic: not even a hint. With nothing to say, appstreamcli prints
    # this one line (after a check mark, or '?' where the locale has none);
    # with any message it lists it and gives the count after a colon.
    said="$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1)" ||
      fail "appstreamcli validate fails on $id.metainfo.xml"
    [[ "$(grep -c . <<<"$said")" == 1 && "$said" == *' Validation was successful.' ]] ||
      fail "appstreamcli validate on $id.metainfo.xml: $said"
    # The id, the desktop entry it launches and its release, one a line.
    mapfile -t meta < <(python3 -c '
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
print(root.findtext("id", ""))
print(" ".join(l.text or "" for l in root.findall("launchable[@type=\"desktop-id\"]")))
print(" ".join(r.get("version", "") for r in root.findall("releases/release")))
' "$metainfo")
    [[ "${meta[0]-}" == "$id" ]] || fail "$id.metainfo.xml: its id is '${meta[0]-}', not the desktop entry's $id"
    [[ "${meta[1]-}" == "$id.desktop" ]] || fail "$id.metainfo.xml launches '${meta[1]-}', not $id.desktop"
    [[ " ${meta[2]-} " == *" $version "* ]] || fail "$id.metainfo.xml has no release $version: '${meta[2]-}'"
  fi

  # Each icon: a PNG whose header (IHDR: width, height, bit depth and colour
  # type after the signature and the chunk's length and name) gives the size
  # of its folder, in 8-bit RGBA; its corners transparent, its middle
  # opaque, nothing of the red background in it, and the solid as wide or
  # as tall as the icon but for a margin.
  for size in 48 256; do
    [[ -s "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" ]] || fail "no ${size}x$size icon $id.png"
  done
  while read -r icon; do
    folder="$(basename "$(dirname "$(dirname "$icon")")")"
    name="${icon#"$prefix/share/icons/hicolor/"}"
    [[ "$(basename "$icon")" == "$id.png" ]] || fail "$name is not named $id.png"
    read -r width height depth colour < <(od -An -j16 -N10 -tu1 "$icon" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8, $9, $10}')
    [[ "$(head -c 16 "$icon" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a0000000d49484452 ]] ||
      fail "$name is no PNG"
    [[ "${width}x$height" == "$folder" ]] || fail "$name is ${width}x$height, in $folder"
    [[ "$depth $colour" == "8 6" ]] || fail "$name: bit depth $depth, colour type $colour, not 8-bit RGBA (8 6)"
    last=$((width - 1))
    corners="$(convert "$icon" -format "%[fx:p{0,0}.a] %[fx:p{$last,0}.a] %[fx:p{0,$last}.a] %[fx:p{$last,$last}.a]" info:)"
    [[ "$corners" == "0 0 0 0" ]] || fail "$name: its corners' alpha is $corners, not 0"
    middle="$(convert "$icon" -format "%[fx:p{$((width / 2)),$((height / 2))}.a]" info:)"
    [[ "$middle" == 1 ]] || fail "$name: its middle's alpha is $middle, not 1"
    red_green="$(convert "$icon" -alpha off -format '%[fx:maxima.r] %[fx:maxima.g]' info:)"
    [[ "$red_green" == "0 0" ]] || fail "$name: red and green reach $red_green, not only blue"
    extent="$(convert "$icon" -alpha extract -trim -format '%w %h' info:)"
    read -r solid_width solid_height <<<"$extent"
    largest=$((solid_width > solid_height ? solid_width : solid_height))
    ((largest * 10 >= width * 8 && largest < width)) ||
      fail "$name: the solid spans $extent, not most of the icon within a margin"
  done < <(find "$prefix/share/icons/hicolor" -name '*.png' | sort)
fi
exit "$failed"
