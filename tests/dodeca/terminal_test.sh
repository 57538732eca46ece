#!/usr/bin/env bash
# dodeca in a terminal, with no display: a shell in a tmux pane of this
# test's own server runs it as a person would.
#
#   terminal_test.sh CASE DODECA
#
# CASE: key (a key ends it; the banner follows on the restored screen and
# the printable key is left for the shell), key-ctrl-d, key-enter, key-up,
# key-f5, key-escape and key-alt-dot (a control key or an escape sequence ends
# it too, and is taken away: the shell reads nothing of it), sigterm (SIGTERM mid-run leaves the
# terminal restored), sigquit (so does Ctrl-\), signal-NAME (so does every
# other signal whose default action ends the process, such as signal-alrm
# or signal-rtmin, which then ends it with that signal's status: each is
# sent by kill -s NAME), ignored-interrupt (Ctrl-C
# does nothing when SIGINT came ignored; a key still ends it), ctrl-s
# (Ctrl-S is a key, not a stop to the output), suspend (Ctrl-Z gives the
# shell its screen back; after fg the demo is back and a key still ends it),
# timeout (`timeout 2 dodeca` from a shell without job control, which runs
# it outside the terminal's foreground group: it takes nothing and ends by
# timeout's SIGTERM), background (`dodeca &` leaves the terminal alone, and
# SIGTERM ends it), background-fg (`dodeca &`, then fg: the demo shows and a
# key ends it), suspend-bg (Ctrl-Z, then bg: it stays off the screen, and
# `kill %1` ends it), suspend-bg-fg (Ctrl-Z, bg, fg: the demo is back and a
# key ends it), stopped-sigterm (stopped by SIGSTOP while it shows, so that
# the shell has the terminal, with `stty tostop`: SIGTERM and SIGCONT, as
# `kill %1` sends them, restore it from the background and end it).
#
# What the terminal can show: dumb-term and unset-term (TERM=dumb, or no
# TERM: the one line that says why, status 1, nothing else written),
# colours-256 (no COLORTERM: only the 256-colour palette's codes),
# truecolor and colorterm-24bit (COLORTERM says 24-bit colour: only 24-bit
# codes), c-locale and lc-all-c (LANG=C, or LC_ALL=C over a UTF-8 LANG: no
# half blocks but whole cells, spaces on their colour, in 256 colours and in
# 24-bit colour). tmux keeps each cell's colour as it was sent, 24-bit or
# from the palette, and capture-pane -e gives it back in the same form.
# large-pane and large-pane-c-locale (a pane bigger than what shows every
# pixel: the picture no bigger than that, centred, with half blocks and with
# whole cells), huge-stty (the tty says 65535 by 65535 cells: the picture
# stays as small, and a key ends the run as always), forced-blocks
# (--terminal=blocks: the same cells as when tmux's answers choose them,
# and nothing asked of the terminal).
# The other cases run with COLORTERM=truecolor and a UTF-8 locale.
set -euo pipefail
case_name="$1" dodeca="$2"
banner='3D transformations - by Vorbelkind'
work="$(mktemp -d)"
socket="dodeca-test-$$-$case_name"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

die() {
  echo "FAIL ($case_name): $*" >&2
  echo "--- the pane:" >&2
  tmux_ capture-pane -p -t demo >&2 || true
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

pane_state() { tmux_ display -p -t demo '#{alternate_on} #{cursor_flag}'; }
pane_line() { tmux_ capture-pane -p -e -t demo | sed -n "$1p"; }
pane_text() { tmux_ capture-pane -p -t demo; }

# What the shell runs: the tty's mode before and after, and the status.
# Paths go into the script and to the shell quoted.
q_work="$(printf %q "$work")" q_dodeca="$(printf %q "$dodeca")"
case "$case_name" in
sigterm) run_line="bash -c $(printf %q "echo \$\$ > $q_work/pid; exec $q_dodeca")" ;;
# Any core dump goes nowhere.
sigquit) run_line="ulimit -c 0; $q_dodeca" ;;
signal-*) run_line="bash -c $(printf %q "ulimit -c 0; echo \$\$ > $q_work/pid; exec $q_dodeca")" ;;
# A command after it keeps bash -c from becoming timeout itself, which as
# the leader of the pane's job would already be in the foreground.
timeout) run_line="bash -c $(printf %q "timeout 2 $q_dodeca; exit \$?")" ;;
# As a shell without job control starts a job in the background.
ignored-interrupt) run_line="(trap '' INT; exec $q_dodeca)" ;;
# A line before it marks where its output begins in the pane's.
dumb-term) run_line="echo ---; TERM=dumb $q_dodeca" ;;
unset-term) run_line="echo ---; env -u TERM $q_dodeca" ;;
c-locale | large-pane-c-locale) run_line="LANG=C $q_dodeca" ;;
lc-all-c) run_line="LC_ALL=C $q_dodeca" ;;
# The size the tty says, not the pane's: what dodeca reads of it.
huge-stty) run_line="stty rows 65535 cols 65535; $q_dodeca" ;;
forced-blocks) run_line="$q_dodeca --terminal=blocks" ;;
*) run_line="$q_dodeca" ;;
esac
cat >"$work/run" <<SCRIPT
stty -g > $q_work/before
$run_line
echo status=\$?
stty -g > $q_work/after
SCRIPT

# Whether the process whose id is in the pid file still runs (or waits
# stopped).
started_pid() { [[ -s "$work/pid" ]]; }
is_alive() { kill -0 "$(cat "$work/pid")" 2>/dev/null; }
has_gone() { ! is_alive; }
# The shell has told of a stopped job.
is_stopped() { pane_text | grep -q 'Stopped'; }

# The key that ends a key-* case, as tmux names it.
case "$case_name" in
key-ctrl-d) ending_key=C-d ;;
key-enter) ending_key=Enter ;;
key-up) ending_key=Up ;;
key-f5) ending_key=F5 ;;
key-escape) ending_key=Escape ;;
key-alt-dot) ending_key=M-. ;;
esac

# What the terminal says it can do, the same whatever this test was started
# with.
case "$case_name" in
colours-256 | c-locale | dumb-term | unset-term) colour_term='' ;;
colorterm-24bit) colour_term='COLORTERM=24bit' ;;
*) colour_term='COLORTERM=truecolor' ;;
esac
case "$case_name" in
large-pane) pane_size=(400 150) ;;
large-pane-c-locale) pane_size=(600 220) ;;
*) pane_size=(80 24) ;;
esac
tmux_ new-session -d -s demo -x "${pane_size[0]}" -y "${pane_size[1]}" \
  "env -u DISPLAY -u WAYLAND_DISPLAY -u COLORTERM -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 $colour_term \
   PS1='$ ' bash --norc --noprofile"
prompt_ready() { [[ "$(pane_text | sed -n 1p)" == '$'* ]]; }
wait_for 30 prompt_ready || die "no shell prompt"
# Everything written to the pane, for what a run that draws nothing wrote.
case "$case_name" in
dumb-term | unset-term | forced-blocks) tmux_ pipe-pane -t demo "cat > $q_work/written" ;;
esac
case "$case_name" in
suspend* | background* | stopped-sigterm)
  # Each on a line of its own: a stopped command would not hold up the
  # rest of a script. Under tostop a write from the background stops the
  # writer as a change of the mode does.
  tostop=''
  [[ "$case_name" == stopped-sigterm ]] && tostop='stty tostop; '
  tmux_ send-keys -t demo "${tostop}stty -g > $q_work/before; clear" Enter
  case "$case_name" in
  background*) tmux_ send-keys -t demo "$q_dodeca & echo \$! > $q_work/pid" Enter ;;
  stopped-sigterm) tmux_ send-keys -t demo "bash -c $(printf %q "echo \$\$ > $q_work/pid; exec $q_dodeca")" Enter ;;
  *) tmux_ send-keys -t demo "$q_dodeca" Enter ;;
  esac
  ;;
*) tmux_ send-keys -t demo "clear; . $q_work/run" Enter ;;
esac

# Started in the background, dodeca is to wait and leave the terminal as
# the shell has it. The pause gives it the time it would take to do
# otherwise (it is at the terminal within milliseconds of its start): a
# slower start could only let a fault pass, never fail a good program.
if [[ "$case_name" == background || "$case_name" == background-fg ]]; then
  wait_for 30 started_pid || die "the shell did not start it"
  sleep 1
  is_alive || die "it did not wait for the foreground"
  [[ "$(pane_state)" == "0 1" ]] || die "in the background it took the screen: $(pane_state)"
fi

# On an 80 by 24 pane the picture is 64 cells wide, all 24 rows tall, each
# cell two pixels: the brightest red band at the top (DAC red 50, 203 in
# eight bits, in the top cell's upper half), the darkest at the bottom
# (red 1, 4, in the lowest cell's lower half), the solid's blue in the
# middle. In 256 colours 203 is nearest to the cube's red 215 (index 16 +
# 36 * 4 = 160), 4 to black (16), and the solid's brighter blues to the cube's blues
# (17 to 21). Whole cells show one pixel row a cell, that of the cell's
# middle: rows 4 (red 49: 199, also 160) and 195 (red 2: 8, black) at the
# top and bottom, each a row of 64 spaces on that colour.
#
# Where the pane is bigger than what shows every pixel, the picture is no
# bigger than that, centred: with half blocks 320 by 120 cells (320 by 240
# pixels) in a 400 by 150 pane, lines 16 to 135 from column 41 on; with
# whole cells 533 by 200 in a 600 by 220 pane, lines 11 to 210 from column
# 34 on. When the tty says 65535 by 65535, the picture is placed far
# beyond the pane's 80 by 24, which tmux draws at its last cell.
shows_demo() {
  [[ "$(pane_state)" == "1 0" ]] || return 1
  case "$case_name" in
  large-pane) [[ "$(picture_extent)" == "16 135 40 320" ]] ;;
  large-pane-c-locale) [[ "$(picture_extent)" == "11 210 33 533" ]] ;;
  huge-stty) pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' ;;
  colours-256)
    pane_line 1 | grep -q '38;5;160m' &&
      pane_line 24 | grep -q '48;5;16m' &&
      pane_line 12 | grep -Eq '38;5;(1[7-9]|2[01])m'
    ;;
  c-locale)
    cell_line 1 | grep -Eq $'\e\\[48;5;160m {64}' &&
      cell_line 24 | grep -Eq $'\e\\[48;5;16m {64}' &&
      cell_line 12 | grep -Eq '48;5;(1[7-9]|2[01])m '
    ;;
  lc-all-c)
    cell_line 1 | grep -Eq $'\e\\[48;2;199;0;0m {64}' &&
      cell_line 24 | grep -Eq $'\e\\[48;2;8;0;0m {64}' &&
      cell_line 12 | grep -Eq '48;2;0;0;[1-9][0-9]*m '
    ;;
  *)
    pane_line 1 | grep -q '38;2;203;0;0m' &&
      pane_line 24 | grep -q '48;2;4;0;0m' &&
      pane_line 12 | grep -Eq '38;2;0;0;([1-9][0-9]*)m'
    ;;
  esac
}
# With the spaces at the ends of the lines, which tmux otherwise leaves out.
cell_line() { tmux_ capture-pane -p -e -N -t demo | sed -n "$1p"; }
# Where the picture lies in the pane, as "FIRST LAST LEFT WIDTH": the first
# and last line with a cell's background colour set, the cells before the
# first colour on the first of them, and the cells from there to the end of
# that line (tmux leaves out only the trailing cells of the default colour).
picture_extent() {
  local number=0 first=0 last=0 left=0 width=0 line before text
  while IFS= read -r line; do
    number=$((number + 1))
    [[ "$line" == *$'\e[48;'* ]] || continue
    if ((first == 0)); then
      first=$number
      before="$(sed $'s/\e\\[[0-9;]*m//g' <<<"${line%%$'\e[48;'*}")"
      text="$(sed -e $'s/\e\\[[0-9;]*m//g' -e $'s/\xe2\x96\x80/#/g' <<<"$line")"
      left=${#before}
      width=$((${#text} - left))
    fi
    last=$number
  done < <(tmux_ capture-pane -p -e -N -t demo)
  echo "$first $last $left $width"
}
case "$case_name" in
timeout | background | background-fg | dumb-term | unset-term) ;;
*) wait_for 30 shows_demo || die "the pane does not show the demo" ;;
esac

# The colours of the whole picture, once it is there, in the form the
# terminal can show: no 24-bit colour where COLORTERM does not say so, no
# palette colours where it does; whole cells set only the background and
# show nothing but spaces. One capture, read whole before it is searched.
codes="$(tmux_ capture-pane -p -e -t demo)"
case "$case_name" in
colours-256 | c-locale)
  ! grep -Eq $'\e\\[[34]8;2;' <<<"$codes" || die "24-bit colour without COLORTERM"
  grep -Eq $'\e\\[48;5;[0-9]+m' <<<"$codes" || die "no 256-colour codes"
  ;;
truecolor | colorterm-24bit | lc-all-c)
  ! grep -Eq $'\e\\[[34]8;5;' <<<"$codes" || die "palette colours under $colour_term"
  grep -Eq $'\e\\[48;2;[0-9]+;[0-9]+;[0-9]+m' <<<"$codes" || die "no 24-bit colour codes"
  ;;
esac
case "$case_name" in
c-locale | lc-all-c)
  ! LC_ALL=C grep -qF $'\xe2\x96\x80' <<<"$codes" || die "half blocks in a locale that is not UTF-8"
  ! grep -q $'\e\\[38;' <<<"$codes" || die "whole cells with a foreground colour"
  ! sed $'s/\e\\[[0-9;]*m//g' <<<"$codes" | grep -q '[^ ]' || die "whole cells that are not spaces"
  ;;
esac

# fg, and a key once the demo is back.
bring_to_foreground() {
  tmux_ send-keys -t demo "fg; echo status=\$?; stty -g > $q_work/after" Enter
  wait_for 30 shows_demo || die "after fg the pane does not show the demo"
  tmux_ send-keys -t demo x
  expected_status=35
}

case "$case_name" in
sigterm)
  kill -TERM "$(cat "$work/pid")"
  expected_status=143
  ;;
sigquit)
  tmux_ send-keys -t demo 'C-\'
  expected_status=131
  ;;
signal-*)
  # The case names the signal as kill does, in lower case.
  signal_name="${case_name#signal-}"
  signal_name="${signal_name^^}"
  kill -s "$signal_name" "$(cat "$work/pid")"
  expected_status=$((128 + $(kill -l "$signal_name")))
  ;;
ignored-interrupt)
  # The interrupt reaches the process before the key does: if it were
  # taken, the run would end by it, without the banner.
  tmux_ send-keys -t demo C-c
  tmux_ send-keys -t demo x
  expected_status=35
  ;;
ctrl-s)
  tmux_ send-keys -t demo C-s
  expected_status=35
  ;;
key-*)
  tmux_ send-keys -t demo "$ending_key"
  expected_status=35
  ;;
suspend)
  tmux_ send-keys -t demo C-z
  wait_for 30 is_stopped || die "Ctrl-Z did not stop it"
  [[ "$(pane_state)" == "0 1" ]] || die "stopped, the screen is not the shell's: $(pane_state)"
  bring_to_foreground
  ;;
timeout)
  # timeout's own SIGTERM ends it, after 2 s.
  expected_status=124
  ;;
dumb-term | unset-term)
  # It ends by itself.
  expected_status=1
  ;;
background)
  # Waiting, it is not stopped: a plain SIGTERM, with no SIGCONT after it
  # as the shell's `kill %1` would send, ends it.
  kill -TERM "$(cat "$work/pid")"
  wait_for 30 has_gone || die "SIGTERM did not end it"
  tmux_ send-keys -t demo "wait $(cat "$work/pid"); echo status=\$?; stty -g > $q_work/after" Enter
  expected_status=143
  ;;
background-fg)
  bring_to_foreground
  ;;
suspend-bg*)
  tmux_ send-keys -t demo C-z
  wait_for 30 is_stopped || die "Ctrl-Z did not stop it"
  tmux_ send-keys -t demo bg Enter
  is_continued() { pane_text | grep -Eq '^\[1\]\+ .*&$'; }
  wait_for 30 is_continued || die "bg did not continue it"
  # The continue is taken by now, a prompt and a line of keys later.
  [[ "$(pane_state)" == "0 1" ]] || die "in the background it took the screen back: $(pane_state)"
  if [[ "$case_name" == suspend-bg-fg ]]; then
    bring_to_foreground
  else
    tmux_ send-keys -t demo "kill %1; wait %1; echo status=\$?; stty -g > $q_work/after" Enter
    expected_status=143
  fi
  ;;
stopped-sigterm)
  kill -STOP "$(cat "$work/pid")"
  wait_for 30 is_stopped || die "SIGSTOP did not stop it"
  # As `kill %1` does to a stopped job: SIGCONT after the SIGTERM. dodeca
  # comes back in the background, with the shell holding the terminal.
  # (Sent from here: the shell's own `wait` would find the job stopped
  # still, by its account, and not wait.)
  kill -TERM "$(cat "$work/pid")"
  kill -CONT "$(cat "$work/pid")"
  wait_for 30 has_gone || die "SIGTERM and SIGCONT did not end it"
  # SIGSTOP cannot be caught: an answer that tmux was sending to a picture's
  # request as it came goes to the shell, which took the terminal back. A
  # line of its own (Enter) takes whatever came; the shell then reports how
  # the job ended, which is the status (Terminated: by SIGTERM, 143).
  sleep 1
  tmux_ send-keys -t demo Enter
  sleep 0.5
  tmux_ send-keys -t demo "echo status=reported; stty -g > $q_work/after" Enter
  expected_status=143
  ;;
*)
  tmux_ send-keys -t demo x
  expected_status=35
  ;;
esac

has_ended() { pane_text | grep -q '^status='; }
wait_for 30 has_ended || die "still running"
has_mode() { [[ -s "$work/after" ]]; }
wait_for 30 has_mode || die "the shell did not go on"

[[ "$(pane_state)" == "0 1" ]] || die "the screen is not restored (alternate screen, cursor): $(pane_state)"
cmp -s "$work/before" "$work/after" || die "the tty's mode is not restored"
mapfile -t lines < <(pane_text)
case "$case_name" in
dumb-term | unset-term)
  what='TERM=dumb'
  [[ "$case_name" == unset-term ]] && what='TERM unset'
  message="dodeca: no display, and the terminal ($what) cannot show a picture"
  [[ "${lines[0]}" == "---" ]] || die "the line before it is not the first: ${lines[0]}"
  [[ "${lines[1]}" == "$message" ]] || die "not the line that says why: ${lines[1]}"
  [[ "${lines[2]}" == "status=1" ]] || die "the status is not 1: ${lines[2]}"
  # Between the marking line and the status, all that dodeca wrote: the one
  # line, with no escape sequence before or after it.
  has_status_written() { grep -q 'status=' "$work/written"; }
  wait_for 30 has_status_written || die "the pane's output did not reach the file"
  written="$(cat "$work/written")"
  written="${written#*$'---\r\n'}"
  written="${written%%status=*}"
  [[ "$written" == "$message"$'\r\n' ]] || die "it wrote more than the line: $(printf %q "$written")"
  exit 0
  ;;
stopped-sigterm)
  pane_text | grep -q '^\[1\]+ *Terminated' || die "not ended by SIGTERM: $(pane_text | grep '^\[1\]')"
  ! pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' || die "the picture is on the screen"
  exit 0
  ;;
sigterm | sigquit | signal-* | timeout | background | suspend-bg)
  grep -qx "status=$expected_status" < <(pane_text) ||
    die "not ended by the signal: $(pane_text | grep '^status=')"
  ! pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' || die "the picture is on the screen"
  exit 0
  ;;
suspend | suspend-bg-fg | ctrl-s | background-fg)
  # Other lines come before it (the shell's, and what it makes of the key
  # left for it): the banner is the line before the status.
  ! pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' || die "the picture is still on the screen"
  for ((i = 1; i < ${#lines[@]}; ++i)); do
    if [[ "${lines[i]}" == status=* ]]; then
      [[ "${lines[i]}" == "status=35" ]] || die "the status is not 35: ${lines[i]}"
      [[ "${lines[i - 1]}" == "$banner" ]] || die "no banner before the status: ${lines[i - 1]}"
      exit 0
    fi
  done
  die "no status line"
  ;;
esac
if [[ "$case_name" == forced-blocks ]]; then
  # Forced cells ask the terminal nothing: no device attributes, no
  # graphics query.
  has_status_written() { grep -q 'status=' "$work/written"; }
  wait_for 30 has_status_written || die "the pane's output did not reach the file"
  ! grep -qF $'\e[c' "$work/written" || die "it asked for the device attributes"
  ! grep -qF $'\e_G' "$work/written" || die "it sent kitty's graphics query"
fi
# The screen as the shell left it after the clear: the banner first, on
# the normal screen with nothing of the picture, the status, and the key
# waiting at the next prompt.
! pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' || die "the picture is still on the screen"
[[ "${lines[0]}" == "$banner" ]] || die "the banner is not the first line: ${lines[0]}"
[[ "${lines[1]}" == "status=35" ]] || die "the status after the banner is not 35: ${lines[1]}"
case "$case_name" in
key-*)
  # Nothing of the key reaches the shell: it does not end (Ctrl-D), run an
  # empty line (Enter), recall the last command (Up) or its last word
  # (Alt-.), and the next key
  # typed is the first on its next prompt, the line after the status.
  tmux_ send-keys -t demo z
  has_next_key() {
    mapfile -t lines < <(pane_text)
    [[ "${lines[2]}" == '$ z' && -z "${lines[3]}" ]]
  }
  wait_for 30 has_next_key || die "the key was not taken away: $(printf %q "${lines[2]}") $(printf %q "${lines[3]}")"
  ;;
*) [[ "${lines[2]}" == '$ x' ]] || die "the key was not left for the shell: ${lines[2]}" ;;
esac
