#!/usr/bin/env bash
# dodeca in a terminal, with no display: a shell in a tmux pane of this
# test's own server runs it as a person would.
#
#   terminal_test.sh CASE DODECA
#
# CASE: key (a key ends it; the banner follows on the restored screen and
# the key is left for the shell), sigterm (SIGTERM mid-run leaves the
# terminal restored).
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

wait_for() {
  local seconds="$1"
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}

pane_state() { tmux_ display -p -t demo '#{alternate_on} #{cursor_flag}'; }
pane_line() { tmux_ capture-pane -p -e -t demo | sed -n "$1p"; }
pane_text() { tmux_ capture-pane -p -t demo; }

# What the shell runs: the tty's mode before and after, and the status.
if [[ "$case_name" == sigterm ]]; then
  run_line="sh -c 'echo \$\$ > $work/pid; exec \"$dodeca\"'"
else
  run_line="\"$dodeca\""
fi
cat >"$work/run" <<SCRIPT
stty -g > $work/before
$run_line
echo status=\$?
stty -g > $work/after
SCRIPT

tmux_ new-session -d -s demo -x 80 -y 24 \
  "env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' bash --norc --noprofile"
prompt_ready() { [[ "$(pane_text | sed -n 1p)" == '$'* ]]; }
wait_for 30 prompt_ready || die "no shell prompt"
tmux_ send-keys -t demo "clear; . $work/run" Enter

# On an 80 by 24 pane the picture is 64 cells wide, all 24 rows tall, each
# cell two pixels: the brightest red band at the top, the darkest at the
# bottom, the solid's blue in the middle.
shows_demo() {
  [[ "$(pane_state)" == "1 0" ]] &&
    pane_line 1 | grep -q '38;2;203;0;0m' &&
    pane_line 24 | grep -q '48;2;4;0;0m' &&
    pane_line 12 | grep -Eq '38;2;0;0;([1-9][0-9]*)m'
}
wait_for 30 shows_demo || die "the pane does not show the demo"

if [[ "$case_name" == sigterm ]]; then
  kill -TERM "$(cat "$work/pid")"
  expected_status=143
else
  tmux_ send-keys -t demo x
  expected_status=35
fi

has_ended() { pane_text | grep -q '^status='; }
wait_for 30 has_ended || die "still running"
has_mode() { [[ -s "$work/after" ]]; }
wait_for 30 has_mode || die "the shell did not go on"

[[ "$(pane_state)" == "0 1" ]] || die "the screen is not restored (alternate screen, cursor): $(pane_state)"
cmp -s "$work/before" "$work/after" || die "the tty's mode is not restored"
mapfile -t lines < <(pane_text)
if [[ "$case_name" == sigterm ]]; then
  grep -qx "status=$expected_status" < <(pane_text) || die "not ended by SIGTERM"
  exit 0
fi
# The screen as the shell left it after the clear: the banner first, on
# the normal screen with nothing of the picture, the status, and the key
# waiting at the next prompt.
! pane_text | LC_ALL=C grep -qF $'\xe2\x96\x80' || die "the picture is still on the screen"
[[ "${lines[0]}" == "$banner" ]] || die "the banner is not the first line: ${lines[0]}"
[[ "${lines[1]}" == "status=35" ]] || die "the status after the banner is not 35: ${lines[1]}"
[[ "${lines[2]}" == '$ x' ]] || die "the key was not left for the shell: ${lines[2]}"
