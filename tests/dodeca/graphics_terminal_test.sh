#!/usr/bin/env bash
# dodeca in a graphical terminal, on an Xvfb display of this test's own, with
# no display of its own: a wrapper in the terminal runs it as a person would
# and records the tty's mode before and after and the status; the terminal
# records everything the program writes; screenshots are held against the
# pictures dodeca-capture records.
#
#   graphics_terminal_test.sh CASE DODECA CAPTURE CHECK_TERMINAL_PICTURE
#
# CASE: xterm-sixel (xterm as a VT340 with 256 colour registers: sixel is
# chosen, the picture is exactly one of the captured ones in the sixel's
# rounding of the colours, each pixel one screen pixel, centred in the text
# area less its last row), xterm-sixel-large (the same in a window where each
# pixel is 2 by 2), kitty and kitty-small (kitty's graphics, in exact colours,
# 2 by 2 and 1 by 1, centred in the text area), xterm-blocks (plain xterm,
# which has no sixel: half blocks), xterm-sixel-16-registers (a VT340 with
# 16 colour registers, too few for the palette: half blocks),
# xterm-sixel-wide (249 by 76 cells, where xterm's largest sixel picture
# holds the scale to 3: the picture centred in the text area all the same),
# xterm-sixel-small and xterm-sixel-short (a VT340 whose text area less its
# last row is too narrow, or too short, for 320 by 200: half blocks),
# xterm-sixel-forced-blocks (--terminal=blocks in a terminal that has
# sixel: half blocks), xterm-sixel-tmux (tmux in that terminal, which
# passes no sixel on: half blocks, as the pane shows them), kitty-tmux (tmux
# in kitty, which passes none of kitty's graphics on: half blocks).
# The link cases run dodeca behind a slow link (slow_link.py, as ssh would
# put it), with a delay each way and a rate: xterm-sixel-link and
# kitty-link at 150 ms and 10 Mbit/s, where the terminal must take at least
# 30 pictures a second; kitty-link-1m at 80 ms and 1 Mbit/s, where it must
# show the demo at s = 3; xterm-blocks-link-256k at 20 ms and 256 kbit/s, where the
# banner must reach the terminal within 1.5 s of the key; and
# xterm-sixel-link-300ms at 300 ms, where nothing of an answer owed at the
# end may be left for the shell.
# In each, a key ends the run: status 35, the tty's mode as it was, the
# printable key left for the shell and nothing of the terminal's answers,
# the banner after the last picture, and no picture left on the screen. In
# xterm-sixel-sigterm and kitty-sigterm SIGTERM ends it instead: status 143,
# the tty's mode as it was, no banner and no picture left.
set -euo pipefail
case_name="$1" dodeca="$2" capture="$3" check="$4"
banner='3D transformations - by Vorbelkind'
work="$(mktemp -d)"
socket="dodeca-graphics-$$"
pids=()
cleanup() {
  if [[ "$case_name" == *-tmux ]]; then
    tmux -u -L "$socket" kill-server 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

die() {
  echo "FAIL ($case_name, display ${DISPLAY:-none}): $*" >&2
  for log in "$work"/*.log; do
    [[ -s "$log" ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

# The terminals, tmux and the shell in UTF-8 whatever this test was started
# with: xterm in another character set would take the half block's bytes
# for Latin-1 and C1 controls (0x96 begins a protected area, which no erase
# then clears).
unset LC_ALL LC_CTYPE
export LANG=C.UTF-8

# Every picture of the demo's cycle: pass 0 is the cleared page, and from
# pass 1 on the solid turns (2, 1, 2) degrees a pass, so that pass 361 is
# pass 1 again (docs/fixed-behaviours.md). Whenever the screenshot is taken,
# the terminal shows one of these.
status=0
"$capture" --passes 361 --raw "$work/raw" --dac "$work/dac" >/dev/null || status=$?
[[ "$status" == 35 ]] || die "dodeca-capture's status is $status"

# What each case runs, how the terminal shows the picture (sixel, kitty or
# blocks) and, for sixel and kitty, the scale expected.
options=()
columns=80 rows=24 ending=key
link=() least_rate='' banner_within='' screen=1280x1024x24 largest=
case "$case_name" in
xterm-sixel) terminal=xterm-vt340 shows=sixel scale=1 ;;
xterm-sixel-large) terminal=xterm-vt340 shows=sixel scale=2 columns=120 rows=40 ;;
xterm-sixel-16-registers) terminal=xterm-vt340-16 shows=blocks ;;
# 50 by 16 cells of xterm's 6 by 13 font: 300 by 195 pixels above the
# last row.
xterm-sixel-small) terminal=xterm-vt340 shows=blocks columns=50 rows=16 ;;
# 80 by 16 cells: 208 pixels tall, but only 195 above the last row.
xterm-sixel-short) terminal=xterm-vt340 shows=blocks columns=80 rows=16 ;;
xterm-sixel-forced-blocks) terminal=xterm-vt340 shows=blocks options=(--terminal=blocks) ;;
xterm-sixel-tmux) terminal=xterm-vt340 shows=blocks ;;
kitty-tmux) terminal=kitty shows=blocks window_size=(800 500) ;;
xterm-blocks) terminal=xterm shows=blocks ;;
kitty) terminal=kitty shows=kitty scale=2 window_size=(800 500) ;;
# SIGTERM instead of a key: the picture is put away on the signal too.
xterm-sixel-sigterm) terminal=xterm-vt340 shows=sixel scale=1 ending=sigterm ;;
kitty-sigterm) terminal=kitty shows=kitty scale=2 window_size=(800 500) ending=sigterm ;;
kitty-small) terminal=kitty shows=kitty scale=1 window_size=(500 300) ;;
# 249 by 76 cells, 1494 by 975 pixels above the last row, in which xterm's
# largest sixel picture, 1000 by 1000, allows s = 3 only: centred in the
# text area all the same.
xterm-sixel-wide) terminal=xterm-vt340 shows=sixel scale=3 columns=249 rows=76 screen=1600x1200x24 largest=1000 ;;
xterm-sixel-link) terminal=xterm-vt340 shows=sixel scale=1 link=(150 10000000) least_rate=30 ;;
kitty-link) terminal=kitty shows=kitty scale=1 window_size=(500 300) link=(150 10000000) least_rate=30 ;;
kitty-link-1m) terminal=kitty shows=kitty scale=3 window_size=(1100 700) link=(80 1000000) ;;
xterm-sixel-link-300ms) terminal=xterm-vt340 shows=sixel scale=1 link=(300 10000000) ;;
xterm-blocks-link-256k) terminal=xterm shows=blocks link=(20 256000) banner_within=1.5 ;;
*) die "no such case" ;;
esac

# The tty's mode before and after, its size (rows, columns, and the pixels
# that the terminal says it has, TIOCGWINSZ), the status, and what the shell
# would read next: everything that waits on the tty a second after the run
# (a terminal's answer to a request sent at the end would come within
# that). The window stays open afterwards for the last screenshot.
q_work="$(printf %q "$work")"
run_line="$(printf %q "$dodeca")"
for option in "${options[@]}"; do
  run_line+=" $(printf %q "$option")"
done
cat >"$work/run" <<SCRIPT
stty -g > $q_work/before
python3 -c 'import fcntl, struct, termios; print(*struct.unpack("4H", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' > $q_work/size
env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 bash -c 'echo \$\$ > $q_work/pid; exec "\$@"' dodeca $run_line
echo \$? > $q_work/status
stty -g > $q_work/after
sleep 1
stty -icanon min 0 time 0
head -c 256 > $q_work/left
stty "\$(cat $q_work/after)"
echo > $q_work/done
exec sleep 600
SCRIPT
inner=(bash "$work/run")
if ((${#link[@]} > 0)); then
  inner=("$(dirname "${BASH_SOURCE[0]}")/slow_link.py" --delay "${link[0]}" --rate "${link[1]}"
    --log "$work/link" -- "${inner[@]}")
fi
if [[ "$case_name" == *-tmux ]]; then
  # Without the status line, which is in colour.
  inner=(tmux -u -L "$socket" -f /dev/null new-session -s demo "bash $q_work/run" ';' set-option status off)
fi

# Xvfb picks a free display itself and names it on the descriptor once it
# takes connections. It must not reset when its last client goes: xdotool
# looking for the window may come and go before the terminal connects,
# which the reset would then refuse.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
has_display() { [[ -s "$work/display" ]]; }
wait_for 30 has_display || die "Xvfb did not start"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

# The terminal records everything the program writes into $work/output:
# xterm by its log, kitty by its dump of the bytes it reads. It is the
# background job itself, so that its windows carry the job's process id.
xterm_options=(-geometry "${columns}x${rows}" -l -lf "$work/output")
case "$terminal" in
xterm-vt340) exec xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' "${xterm_options[@]}" -e "${inner[@]}" ;;
xterm-vt340-16) exec xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 16' "${xterm_options[@]}" -e "${inner[@]}" ;;
xterm) exec xterm "${xterm_options[@]}" -e "${inner[@]}" ;;
# The cells from the window's top left corner, so that the text area's
# place in the window is known; kitty draws with OpenGL, here Mesa's
# software one. Its state and Mesa's shaders are cached in the test's
# folder, not the user's.
kitty)
  LIBGL_ALWAYS_SOFTWARE=1 XDG_CACHE_HOME="$work/cache" exec kitty --config NONE -o remember_window_size=no \
    -o placement_strategy=top-left -o initial_window_width="${window_size[0]}" -o initial_window_height="${window_size[1]}" \
    --dump-bytes "$work/output" "${inner[@]}"
  ;;
esac </dev/null >"$work/terminal.log" 2>&1 &
terminal_pid=$!
pids+=("$terminal_pid")

find_window() {
  window="$(xdotool search --onlyvisible --pid "$terminal_pid" 2>/dev/null | head -n1)" && [[ -n "$window" ]]
}
if ! wait_for 30 find_window; then
  kill -0 "$xvfb_pid" 2>/dev/null || die "no terminal window appeared, and Xvfb has gone"
  xdpyinfo >"$work/xdpyinfo.log" 2>&1 || true
  grep -a 'X11-unix' /proc/net/unix >"$work/sockets.log" || true
  die "no terminal window appeared"
fi
has_size() { [[ -s "$work/size" ]]; }
wait_for 30 has_size || die "the wrapper did not start"

screenshot() { timeout 10 import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>>"$work/import.log"; }
# A picture of the demo, not the cleared page of pass 0.
shows_demo() {
  screenshot && "$check" "$work/shot.ppm" "$work/raw" "$work/dac" "$colour_rule" >"$work/check.log" &&
    grep -q '^pass [1-9]' "$work/check.log"
}
shows_no_picture() {
  screenshot && "$check" "$work/shot.ppm" "$work/raw" "$work/dac" "$colour_rule" --no-picture >"$work/check.log"
}
pane_text() { tmux -u -L "$socket" capture-pane -p -t demo; }
# The half blocks on the screen: in the pane as tmux has it, else in what
# the terminal was sent.
half_block=$'\xe2\x96\x80'
shows_half_blocks() {
  if [[ "$case_name" == *-tmux ]]; then
    pane_text | LC_ALL=C grep -qF "$half_block"
  else
    LC_ALL=C grep -qF "$half_block" "$work/output" 2>/dev/null
  fi
}

# Where the picture must be: the text area is the window less xterm's
# internal border of 2 pixels (the tty's size in pixels counts the border
# too), or all of kitty's cells, as the tty's size says. The sixel picture
# keeps off the last row, whose line feed would scroll the screen. The
# picture takes the largest whole scale that fits and is centred to the
# pixel: the margins on either side differ by one at most.
read -r tty_rows _ tty_width tty_height <"$work/size"
case "$terminal" in
xterm*)
  xwininfo -id "$window" >"$work/xwininfo.log"
  field() { sed -n "s/^ *$1: *//p" "$work/xwininfo.log"; }
  origin=2 area_width=$(($(field Width) - 4)) area_height=$(($(field Height) - 4))
  ;;
kitty) origin=0 area_width=$tty_width area_height=$tty_height ;;
esac
# Whatever the font, the small cases' text areas must be too small.
if [[ "$case_name" == xterm-sixel-small || "$case_name" == xterm-sixel-short ]] &&
  ((area_width >= 320 && area_height - area_height / tty_rows >= 200)); then
  die "a text area of ${area_width}x${area_height} takes 320 by 200 above its last row"
fi
if [[ "$shows" == sixel ]]; then
  [[ "$tty_rows" == "$rows" ]] || die "the tty has $tty_rows rows, not $rows"
  area_height=$((area_height - area_height / tty_rows))
fi
check_placement() {
  local left top
  read -r left top < <(sed -n 's/^pass [0-9]* s=[0-9]* at \([0-9]*\),\([0-9]*\) in .*/\1 \2/p' "$work/check.log")
  local fits=$((area_width / 320 < area_height / 200 ? area_width / 320 : area_height / 200))
  if [[ -n "$largest" ]] && ((largest / 320 < fits || largest / 200 < fits)); then
    fits=$((largest / 320 < largest / 200 ? largest / 320 : largest / 200))
  fi
  ((fits == scale)) || die "a text area of ${area_width}x${area_height} takes scale $fits, not the case's $scale"
  grep -q "^pass [0-9]* s=$scale " "$work/check.log" || die "not at scale $scale: $(cat "$work/check.log")"
  local spare_x=$((area_width - 320 * scale - 2 * (left - origin)))
  local spare_y=$((area_height - 200 * scale - 2 * (top - origin)))
  ((spare_x >= -1 && spare_x <= 1 && spare_y >= -1 && spare_y <= 1)) ||
    die "not centred in the text area of ${area_width}x${area_height} at $origin,$origin: $(cat "$work/check.log")"
}

case "$shows" in
sixel) colour_rule=--sixel ;;
*) colour_rule=--exact ;;
esac
# What the program writes: sixel pictures start with ESC P, parameters and
# q; kitty's with ESC _ G and an action that transmits or puts one (a=T,
# a=t, a=p), whereas a query (a=q), which auto sends in any terminal, or a
# deletion shows nothing. Pictures are written whole or in part; the
# screenshot comes once a few have been, so that a part drawn on an earlier
# one would show.
sixel_start=$'\eP[0-9;]*q'
kitty_picture=$'\e_G[^;\e]*a=[Ttp]'
count_sent() { LC_ALL=C grep -aoE "$1" "$work/output" 2>/dev/null | wc -l; }
has_sent_pictures() {
  case "$shows" in
  sixel) (($(count_sent "$sixel_start") >= 10)) ;;
  kitty) (($(count_sent "$kitty_picture") >= 10)) ;;
  esac
}
case "$shows" in
sixel | kitty)
  wait_for 30 has_sent_pictures || die "fewer than 10 pictures sent"
  wait_for 30 shows_demo || die "the terminal does not show the demo: $(cat "$work/check.log")"
  check_placement
  ;;
blocks) wait_for 30 shows_half_blocks || die "no half blocks" ;;
esac

# Behind a link: when a piece of the stream that went one way came through
# (the relay's log, on the monotonic clock every process shares).
monotonic() { python3 -c 'import time; print(f"{time.monotonic():.6f}")'; }
# link_times DIRECTION PATTERN: the time at which each match of the
# regular expression (bytes) had come through whole, one a line.
link_times() {
  python3 - "$work/link" "$1" "$2" <<'PY'
import bisect, re, sys
log, direction, pattern = sys.argv[1:]
ends, times = [], []
with open(log) as lines:
    for line in lines:
        seconds, way, offset, length = line.split()
        if way == direction:
            ends.append(int(offset) + int(length))
            times.append(seconds)
with open(f"{log}.{direction}", "rb") as stream:
    data = stream.read()
for match in re.finditer(pattern.encode("latin-1"), data):
    print(times[bisect.bisect_left(ends, match.end())])
PY
}
if [[ -n "$least_rate" ]]; then
  # The pictures the terminal takes, as the answers to the requests that
  # follow them come back, over 5 s once the link has settled.
  sleep 8
  window_end="$(monotonic)"
  taken="$(link_times in $'\x1b\\[\\?[0-9;]*c' | awk -v from="$window_end" '$1 >= from - 5' | wc -l)"
  echo "the terminal took $taken pictures in 5 s behind the link"
  ((taken >= least_rate * 5)) || die "the terminal took $taken pictures in 5 s, fewer than $least_rate a second"
  wait_for 30 shows_demo || die "the terminal does not show the demo: $(cat "$work/check.log")"
fi

if [[ -n "$banner_within" ]]; then
  # Long enough for what the demo sends to fill a slow link's buffer.
  sleep 8
fi

case "$ending" in
key)
  key_at="$(monotonic)"
  timeout 20 xdotool windowfocus --sync "$window" key x
  expected_status=35
  ;;
sigterm)
  kill -TERM "$(cat "$work/pid")"
  expected_status=143
  ;;
esac
has_ended() { [[ -s "$work/after" ]]; }
wait_for 30 has_ended || die "still running after the $ending"
[[ "$(cat "$work/status")" == "$expected_status" ]] || die "status $(cat "$work/status"), not $expected_status"
cmp -s "$work/before" "$work/after" || die "the tty's mode is not restored"
# The shell gets the printable key back, and nothing of the terminal's
# answers. Where dodeca cannot give the key back (no TIOCSTI), with
# --terminal=blocks it reads nothing, so the key stays; everywhere else the
# terminal answers, and the pictures are paced on the answers: dodeca has
# to read the input to tell them from the keys, and the key is taken.
has_done() { [[ -s "$work/done" ]]; }
wait_for 30 has_done || die "the wrapper did not finish"
# TIOCSTI is there for root, or where dev.tty.legacy_tiocsti allows it.
expected_left=x
[[ "$ending" == sigterm ]] && expected_left=''
if [[ "${options[*]}" != *--terminal=blocks* && "$(id -u)" != 0 &&
  "$(cat /proc/sys/dev/tty/legacy_tiocsti 2>/dev/null)" == 0 ]]; then
  expected_left=''
fi
[[ "$(cat "$work/left")" == "$expected_left" ]] ||
  die "the shell would read $(printf %q "$(cat "$work/left")"), not $(printf %q "$expected_left")"

# A signal ends the run without the banner.
has_banner_written() { LC_ALL=C grep -aqF "$banner" "$work/output"; }
if [[ "$ending" == key ]]; then
  wait_for 30 has_banner_written || die "the banner was not written"
  if [[ -n "$banner_within" ]]; then
    banner_at="$(link_times out "$banner" | head -n1)"
    awk -v k="$key_at" -v b="$banner_at" -v w="$banner_within" 'BEGIN { exit !(b - k <= w) }' ||
      die "the banner came through $(awk -v k="$key_at" -v b="$banner_at" 'BEGIN { print b - k }') s after the key, not within $banner_within s"
    echo "the banner came through $(awk -v k="$key_at" -v b="$banner_at" 'BEGIN { print b - k }') s after the key"
  fi
else
  ! has_banner_written || die "the banner was written after SIGTERM"
fi
LC_ALL=C grep -aqE "$sixel_start" "$work/output" && sent_sixel=1 || sent_sixel=0
LC_ALL=C grep -aqE "$kitty_picture" "$work/output" && sent_kitty=1 || sent_kitty=0
LC_ALL=C grep -aqF "$half_block" "$work/output" && sent_blocks=1 || sent_blocks=0
case "$shows" in
sixel) expected_sent='1 0 0' ;;
kitty) expected_sent='0 1 0' ;;
# In tmux the terminal gets the pane as tmux draws it, which holds the
# same half blocks.
blocks) expected_sent='0 0 1' ;;
esac
[[ "$sent_sixel $sent_kitty $sent_blocks" == "$expected_sent" ]] ||
  die "sixel, kitty and half blocks sent: $sent_sixel $sent_kitty $sent_blocks, not $expected_sent"

# kitty's synchronized updates are short, so that each comes in one read
# over any link: a terminal shows nothing of one whose end it waits for.
if [[ "$shows" == kitty ]]; then
  longest_update="$(python3 - "$work/output" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
print(max((len(m.group(0)) for m in re.finditer(rb"\x1b\[\?2026h.*?\x1b\[\?2026l", data, re.S)), default=0))
PY
)"
  ((longest_update > 0 && longest_update <= 512)) ||
    die "a synchronized update of $longest_update bytes, not one of 512 at most"
fi

# The banner follows the last picture, and the screen holds no picture.
last_offset() { LC_ALL=C grep -abo -E "$1" "$work/output" | tail -n1 | cut -d: -f1; }
if [[ "$ending" == key ]]; then
  banner_at="$(last_offset "$banner")"
  case "$shows" in
  sixel) picture_at="$(last_offset "$sixel_start")" ;;
  kitty) picture_at="$(last_offset "$kitty_picture")" ;;
  blocks) picture_at="$(last_offset "$half_block")" ;;
  esac
  ((banner_at > picture_at)) || die "the banner at byte $banner_at does not follow the last picture at $picture_at"
fi
if [[ "$case_name" == *-tmux ]]; then
  pane_text | grep -qxF "$banner" || die "the pane does not show the banner"
  ! pane_text | LC_ALL=C grep -qF "$half_block" || die "the picture is still in the pane"
fi
wait_for 10 shows_no_picture || die "the picture is still on the screen: $(cat "$work/check.log")"
