#!/usr/bin/env bash
# dodeca in a terminal, with no display: a shell in a tmux pane of this
# test's own server runs it as a person would.
#
#   terminal_test.sh CASE DODECA
#
# CASE: key (a key ends it; the banner follows on the restored screen and
# the key is left for the shell), sigterm (SIGTERM mid-run leaves the
# terminal restored), sigquit (so does Ctrl-\), ignored-interrupt (Ctrl-C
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
# A command after it keeps bash -c from becoming timeout itself, which as
# the leader of the pane's job would already be in the foreground.
timeout) run_line="bash -c $(printf %q "timeout 2 $q_dodeca; exit \$?")" ;;
# As a shell without job control starts a job in the background.
ignored-interrupt) run_line="(trap '' INT; exec $q_dodeca)" ;;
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

tmux_ new-session -d -s demo -x 80 -y 24 \
  "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' bash --norc --noprofile"
prompt_ready() { [[ "$(pane_text | sed -n 1p)" == '$'* ]]; }
wait_for 30 prompt_ready || die "no shell prompt"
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
# cell two pixels: the brightest red band at the top, the darkest at the
# bottom, the solid's blue in the middle.
shows_demo() {
  [[ "$(pane_state)" == "1 0" ]] &&
    pane_line 1 | grep -q '38;2;203;0;0m' &&
    pane_line 24 | grep -q '48;2;4;0;0m' &&
    pane_line 12 | grep -Eq '38;2;0;0;([1-9][0-9]*)m'
}
case "$case_name" in
timeout | background | background-fg) ;;
*) wait_for 30 shows_demo || die "the pane does not show the demo" ;;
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
  tmux_ send-keys -t demo "wait %1; echo status=\$?; stty -g > $q_work/after" Enter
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
sigterm | sigquit | timeout | background | suspend-bg | stopped-sigterm)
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
# The screen as the shell left it after the clear: the banner first, on
# the normal screen with nothing of the picture, the status, and the key
# waiting at the next prompt.
! pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' || die "the picture is still on the screen"
[[ "${lines[0]}" == "$banner" ]] || die "the banner is not the first line: ${lines[0]}"
[[ "${lines[1]}" == "status=35" ]] || die "the status after the banner is not 35: ${lines[1]}"
[[ "${lines[2]}" == '$ x' ]] || die "the key was not left for the shell: ${lines[2]}"
