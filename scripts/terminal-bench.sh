#!/usr/bin/env bash
# The terminals' benchmark: scripts/terminal-bench.sh --help.
#
# Every picture dodeca writes to a terminal that answers (sixel, kitty's or
# cells) is followed by a device attributes request (ESC [ c), and pictures
# are written only while few of those are unanswered, so the pictures
# written are those the terminal took, but for the few in flight at the
# end; they are counted in a recording of what dodeca writes (script -f),
# by those requests, less the one that follows the questions at the start.
# What the terminal shows is told by a sixel picture's start (ESC P ... q),
# a kitty picture's showing (ESC _ G ... a=p) or a half block. A terminal
# that is not installed is left out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

usage() {
  cat <<'USAGE'
usage: scripts/terminal-bench.sh [SECONDS]

Installs the Debian packages of scripts/packages-run.txt and
packages-bench.txt that are missing (through sudo when not root), builds
dodeca in build/ and runs it for SECONDS (10 unless given) in each terminal
there is, under Xvfb, at two window sizes each: xterm as a VT340 with 256
colour registers and mlterm (sixel), kitty (its graphics, on Mesa's
software OpenGL) and plain xterm (half blocks). For each run it prints the
frames the terminal took a second and the CPU of the terminal, of Xvfb and
of dodeca, each in per cent of one core (docs/benchmark.md).
USAGE
}
answer_help "$@"
[[ "${1:-}" != -* ]] || refuse "unknown option '$1'"
(($# <= 1)) || refuse "one number of seconds at most"
seconds="${1:-10}"
[[ "$seconds" =~ ^[1-9][0-9]{0,4}$ ]] || refuse "'$seconds' is not a number of seconds from 1 up"

scripts/check-build-dirs.sh build
scripts/install-deps.sh run bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dodeca >/dev/null
dodeca="$root/build/dodeca"

work="$(mktemp -d)"
xvfb_pid='' terminal_pid=''
cleanup() {
  for pid in $terminal_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/tests/dodeca/polling.sh"

# It must not reset when its last client goes, which would refuse the
# next terminal for a moment.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
has_display() { [[ -s "$work/display" ]]; }
wait_for 30 has_display || {
  echo "Xvfb did not start" >&2
  exit 1
}
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "machine: ${model:-unknown processor}, $(nproc) cores, $(uname -sr)"
echo "X server: Xvfb $(dpkg-query -W -f '${Version}' xvfb 2>/dev/null || echo '(version unknown)'), 1920x1200 at 24 bits"
for terminal in xterm mlterm kitty; do
  if ! command -v "$terminal" >/dev/null; then
    echo "$terminal: not installed, left out"
    continue
  fi
  case "$terminal" in
  xterm) echo "terminal: $(xterm -version)" ;;
  mlterm) echo "terminal: $(mlterm --version 2>&1 | head -n1 | sed 's/ *$//')" ;;
  kitty) echo "terminal: $(kitty --version | sed 's/ created by.*//')" ;;
  esac
done
echo "each run: dodeca for $seconds s"
echo

# Inside the terminal: the start and the end of the run, what dodeca writes
# (the recording) and the CPU that it used (bash's times, whose second line
# is the children's user and system time).
q_work="$(printf %q "$work")"
cat >"$work/inner" <<SCRIPT
timeout --foreground $seconds $(printf %q "$dodeca")
status=\$?
times > $q_work/times
exit \$status
SCRIPT
cat >"$work/run" <<SCRIPT
date +%s%N > $q_work/started
env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 \
  script -q -f -e -c "bash $q_work/inner" $q_work/recording || true
date +%s%N > $q_work/ended
exec sleep 600
SCRIPT

# User plus system time of a process in clock ticks: fields 14 and 15 of
# /proc/PID/stat, counted after the command's name in brackets.
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
tick_rate="$(getconf CLK_TCK)"
percent() { awk -v t="$1" -v s="$2" -v r="$tick_rate" 'BEGIN { printf "%.1f%%", 100 * t / r / s }'; }
count() { LC_ALL=C grep -aoE "$1" "$work/recording" | wc -l; }
# Read to the end, so that grep never writes into a closed pipe.
first_match() { LC_ALL=C grep -aoE "$1" "$work/recording" | sed -n 1p; }
has_started() { [[ -s "$work/started" ]]; }
has_ended() { [[ -s "$work/ended" ]]; }

echo "| terminal | cells | shows | s | frames/s | terminal CPU | Xvfb CPU | dodeca CPU |"
echo "|---|---|---|---|---|---|---|---|"
end_terminal() {
  kill "$terminal_pid" 2>/dev/null || true
  wait "$terminal_pid" 2>/dev/null || true
  terminal_pid=''
}
# measure NAME COLUMNS ROWS COMMAND...: one run, one row of the table.
measure() {
  local name="$1" columns="$2" rows="$3"
  shift 3
  rm -f "$work/started" "$work/ended" "$work/recording" "$work/times"
  "$@" </dev/null >"$work/terminal.log" 2>&1 &
  terminal_pid=$!
  if ! wait_for 30 has_started; then
    echo "| $name | ${columns}x$rows | did not start | | | | | |"
    end_terminal
    return
  fi
  local terminal_before xvfb_before terminal_after xvfb_after
  terminal_before="$(ticks "$terminal_pid")" xvfb_before="$(ticks "$xvfb_pid")"
  wait_for $((seconds + 30)) has_ended || true
  terminal_after="$(ticks "$terminal_pid")" xvfb_after="$(ticks "$xvfb_pid")"
  end_terminal
  local elapsed shows scale frames dodeca_cpu
  elapsed="$(awk -v a="$(cat "$work/started")" -v b="$(cat "$work/ended")" 'BEGIN { print (b - a) / 1e9 }')"
  frames=$(($(count $'\e\\[c') - 1))
  if (($(count $'\eP[0-9;]*q') > 0)); then
    shows=sixel
    # The first picture's raster attributes: its width, which is 320 s
    # and the margin to its place inside the first cell.
    scale=$(($(first_match '"1;1;[0-9]+' | cut -d';' -f3) / 320))
  elif (($(count $'\e_G[^;\e]*a=p') > 0)); then
    shows=kitty
    scale=$(($(first_match $'\e_G[^;\e]*a=t[^;\e]*' | sed 's/.*[,G]s=\([0-9]*\).*/\1/') / 320))
  elif LC_ALL=C grep -aqF $'\xe2\x96\x80' "$work/recording"; then
    shows='half blocks' scale=''
  else
    echo "| $name | ${columns}x$rows | nothing | | | | | |"
    return
  fi
  dodeca_cpu="$(sed -n 2p "$work/times" | awk '{
    split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }')"
  printf '| %s | %s | %s | %s | %.1f | %s | %s | %s |\n' "$name" "${columns}x$rows" "$shows" "$scale" \
    "$(awk -v f="$frames" -v e="$elapsed" 'BEGIN { print f / e }')" \
    "$(percent $((terminal_after - terminal_before)) "$elapsed")" \
    "$(percent $((xvfb_after - xvfb_before)) "$elapsed")" \
    "$(awk -v c="$dodeca_cpu" -v e="$elapsed" 'BEGIN { printf "%.1f%%", 100 * c / e }')"
}

vt340=(-ti vt340 -xrm 'XTerm*numColorRegisters: 256')
if command -v xterm >/dev/null; then
  measure 'xterm -ti vt340' 80 24 xterm "${vt340[@]}" -geometry 80x24 -e bash "$work/run"
  measure 'xterm -ti vt340' 120 40 xterm "${vt340[@]}" -geometry 120x40 -e bash "$work/run"
fi
if command -v mlterm >/dev/null; then
  measure mlterm 60 20 mlterm -g 60x20 -e bash "$work/run"
  measure mlterm 80 24 mlterm -g 80x24 -e bash "$work/run"
fi
if command -v kitty >/dev/null; then
  # Its state and Mesa's shaders are cached in the script's folder, not the
  # user's.
  kitty=(env LIBGL_ALWAYS_SOFTWARE=1 XDG_CACHE_HOME="$work/cache" kitty --config NONE -o remember_window_size=no)
  measure kitty 60 20 "${kitty[@]}" -o initial_window_width=60c -o initial_window_height=20c bash "$work/run"
  measure kitty 80 24 "${kitty[@]}" -o initial_window_width=80c -o initial_window_height=24c bash "$work/run"
fi
if command -v xterm >/dev/null; then
  measure xterm 80 24 xterm -geometry 80x24 -e bash "$work/run"
  measure xterm 120 40 xterm -geometry 120x40 -e bash "$work/run"
fi
