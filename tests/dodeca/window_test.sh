#!/usr/bin/env bash
# dodeca in a real window, on an Xvfb display of this test's own, used as a
# person would: look at the window, then press a key or close it.
#
#   window_test.sh CASE DODECA CHECK_SCREENSHOT REQUEST_WINDOW_CLOSE CAPTURE CHECK_WINDOW_PICTURE
#
# CASE: key (a key ends it), close (closing the window ends it), resize (the
# window made wide: black bars, the picture still 4:3), full (standard
# output is /dev/full), closed-pipe (standard output is a pipe that nobody
# reads any more), no-display (no display and no terminal), named-display
# (an X or a Wayland display is named but there is none: the line names
# it),
# default-size (on a large screen the window opens at 1280x960, centred),
# small-screen and tiny-screen (on a 640x480 or 320x200 screen it opens at
# the largest 4:3 size that fits, centred, all of it on the screen),
# cpu-path-threads (where OpenGL is Xvfb's software rasterizer the window is
# drawn by the CPU, and the process then has no more threads, and not much
# more memory, than on a display without OpenGL at all), display-gone (the X
# server ends in the middle of the run: dodeca says so in a line of its own,
# not Xlib's, and ends with status 1), depth-24 and depth-30 (on a screen of
# 24 or 30 bits the window, made 1600x1200, shows one of the pictures that
# dodeca-capture records, exactly: 8 or 10 bits a channel widened from the
# DAC's 6), depth-30-unshared (the same where the X server shares no memory
# with its clients), depth-8 (on a screen of 8 bits, which no window of
# dodeca's is drawn in, one line says so, not that there is no display, and
# the status is 1), fullscreen-1024x768, fullscreen-1280x1024 and
# fullscreen-1600x1200 (with --fullscreen the window covers a screen of that
# size, the picture at 4:3 in it: all of it at 1024x768, 1280x960 between
# black bars of 32 rows at 1280x1024, and at 1600x1200, the picture at 5 by
# 6 with no smooth step, one of the pictures that dodeca-capture records,
# exactly).
set -euo pipefail
case_name="$1" dodeca="$2" check="$3" close_window="$4" capture="$5" check_picture="$6"
banner='3D transformations - by Vorbelkind'
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

die() {
  echo "FAIL ($case_name): $*" >&2
  for log in "$work"/*.log "$work"/stderr; do
    [[ -s "$log" ]] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/polling.sh"

if [[ "$case_name" == no-display ]]; then
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$dodeca" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
  [[ "$status" == 1 ]] || die "status $status, not 1"
  [[ ! -s "$work/stdout" ]] || die "something on standard output"
  [[ "$(cat "$work/stderr")" == "dodeca: no display, and standard output is not a terminal" ]] ||
    die "standard error is not the one line expected"
  exit 0
fi

if [[ "$case_name" == named-display ]]; then
  # A display number nobody serves, a Wayland socket that is not there (in
  # a runtime folder of the test's own), and both: the line names what was
  # named and could not be opened.
  [[ ! -e /tmp/.X11-unix/X65000 ]] || die "display :65000 exists here"
  mkdir "$work/runtime"
  while IFS='|' read -r x wayland reason; do
    variables=(-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
    [[ -n "$x" ]] && variables+=("DISPLAY=$x")
    [[ -n "$wayland" ]] && variables+=("WAYLAND_DISPLAY=$wayland")
    status=0
    env "${variables[@]}" XDG_RUNTIME_DIR="$work/runtime" "$dodeca" </dev/null \
      >"$work/stdout" 2>"$work/stderr" || status=$?
    [[ "$status" == 1 ]] || die "DISPLAY='$x' WAYLAND_DISPLAY='$wayland': status $status, not 1"
    [[ ! -s "$work/stdout" ]] || die "DISPLAY='$x' WAYLAND_DISPLAY='$wayland': something on standard output"
    expected="dodeca: no display ($reason), and standard output is not a terminal"
    [[ "$(cat "$work/stderr")" == "$expected" ]] ||
      die "DISPLAY='$x' WAYLAND_DISPLAY='$wayland': standard error is not '$expected'"
  done <<'ROWS'
:65000||X display :65000 could not be opened
|dodeca-none|Wayland display dodeca-none could not be opened
:65000|dodeca-none|X display :65000 and Wayland display dodeca-none could not be opened
ROWS
  exit 0
fi

# The window each screen should get: its size, then where its corner is.
case "$case_name" in
small-screen) screen=640x480 expected_geometry='640x480 0,0' ;;
tiny-screen) screen=320x200 expected_geometry='264x198 28,1' ;;
default-size) screen=1920x1200 expected_geometry='1280x960 320,120' ;;
fullscreen-*) screen="${case_name#fullscreen-}" expected_geometry="$screen 0,0" ;;
*) screen=1920x1200 expected_geometry='' ;;
esac
# The screen's bits a pixel.
case "$case_name" in
depth-8) depth=8 ;;
depth-30 | depth-30-unshared) depth=30 ;;
*) depth=24 ;;
esac

# Xvfb picks a free display itself and names it on the descriptor once it
# takes connections. It must not reset when its last client goes: a look
# at the server (xdpyinfo, xdotool polling for the window) that comes and
# goes before dodeca connects would make it reset, and refuse dodeca
# meanwhile. Further arguments go to Xvfb.
start_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x${depth}" -nolisten tcp -noreset "$@" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  wait_for 30 has_display || die "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}
has_display() { [[ -s "$work/display" ]]; }

find_window() {
  window="$(xdotool search --onlyvisible --pid "$dodeca_pid" 2>/dev/null | head -n1)" && [[ -n "$window" ]]
}

has_ended() { ! kill -0 "$dodeca_pid" 2>/dev/null; }

# The first picture is black; poll until the demo is on the screen.
shows_demo() {
  timeout 10 import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>>"$work/import.log" &&
    "$check" "$work/shot.ppm" "$@" >"$work/check.log"
}

# A field of /proc/PID/status, without its name and unit.
status_field() { sed -n "s/^$2:[[:space:]]*\([0-9]*\).*/\1/p" "/proc/$1/status"; }

if [[ "$case_name" == cpu-path-threads ]]; then
  # First what the process needs on a display without OpenGL: no GLX, so
  # SDL can offer no OpenGL renderer and no driver is ever loaded.
  start_display -extension GLX
  TERM=dumb "$dodeca" </dev/null >/dev/null 2>"$work/stderr" &
  dodeca_pid=$!
  pids+=("$dodeca_pid")
  wait_for 30 find_window || die "no window appeared without GLX"
  wait_for 30 shows_demo || die "without GLX the window does not show the demo: $(cat "$work/check.log")"
  threads_without_gl="$(status_field "$dodeca_pid" Threads)"
  rss_without_gl="$(status_field "$dodeca_pid" VmRSS)"
  kill "$dodeca_pid" "$xvfb_pid"
  wait "$dodeca_pid" "$xvfb_pid" 2>/dev/null || true
  # Then the display that the rest of the case uses has GLX, which Xvfb
  # serves with Mesa's software rasterizer: the GPU path is tried, refused,
  # and the CPU path presents.
  start_display
  xdpyinfo -queryExtensions >"$work/extensions.log"
  grep -q '^ *GLX ' "$work/extensions.log" || die "Xvfb offers no GLX here, so nothing is tested"
fi
display_arguments=()
[[ "$case_name" == depth-30-unshared ]] && display_arguments=(-extension MIT-SHM)
[[ "$case_name" == cpu-path-threads ]] || start_display "${display_arguments[@]}"

if [[ "$case_name" == depth-8 ]]; then
  # Xvfb's visuals at 8 bits are pseudo-colour, and colour of 3, 3 and 2
  # bits a channel, which would show the demo's 64 blues as 4.
  status=0
  "$dodeca" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
  [[ "$status" == 1 ]] || die "status $status, not 1"
  [[ ! -s "$work/stdout" ]] || die "something on standard output"
  expected="dodeca: the display $DISPLAY is 8 bits deep, which is not supported, and standard output is not a terminal"
  printf '%s\n' "$expected" | cmp -s - "$work/stderr" || die "standard error is not '$expected'"
  exit 0
fi

output="$work/stdout"
[[ "$case_name" == full ]] && output=/dev/full
if [[ "$case_name" == closed-pipe ]]; then
  # The test holds the pipe's only reader until the window is up (the child
  # drops its copy), then closes it. SIGPIPE's action is made the default,
  # whatever this test inherited, as a shell's would be.
  mkfifo "$work/pipe"
  exec 5<>"$work/pipe"
  env --default-signal=PIPE "$dodeca" </dev/null >"$work/pipe" 2>"$work/stderr" 5<&- &
else
  options=()
  [[ "$case_name" == fullscreen-* ]] && options=(--fullscreen)
  # What the terminal can show is nothing to the window.
  TERM=dumb "$dodeca" "${options[@]}" </dev/null >"$output" 2>"$work/stderr" &
fi
dodeca_pid=$!
pids+=("$dodeca_pid")

wait_for 30 find_window || die "no window appeared"

if [[ -n "$expected_geometry" ]]; then
  # As the X server has it: the size, and the corner in the root window.
  xwininfo -id "$window" >"$work/xwininfo.log"
  field() { sed -n "s/^ *$1: *//p" "$work/xwininfo.log"; }
  geometry="$(field Width)x$(field Height) $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')"
  [[ "$geometry" == "$expected_geometry" ]] ||
    die "on a $screen screen the window is $geometry, not $expected_geometry"
fi

# A screen taller than 4:3 has bars above and below the picture from the start.
bars=()
[[ "$case_name" == fullscreen-1280x1024 ]] && bars=(--letterboxed)
wait_for 30 shows_demo "${bars[@]}" || die "the window does not show the demo: $(cat "$work/check.log")"
[[ "$(xdotool getwindowname "$window")" == dodeca ]] || die "the window is not titled dodeca"

if [[ "$case_name" == cpu-path-threads ]]; then
  # Start-up is over once the demo is on the screen: what the OpenGL driver
  # starts then would still be there. The bound is exactly the count
  # without OpenGL (one thread, the demo's own), since the CPU path needs
  # nothing of the driver; Mesa's would add about 15. Memory is allowed
  # 32 MB more, far above the run-to-run variation and far below the
  # 70 MB or so that Mesa's driver takes.
  threads="$(status_field "$dodeca_pid" Threads)"
  rss="$(status_field "$dodeca_pid" VmRSS)"
  ((threads <= threads_without_gl)) ||
    die "$threads threads with GLX, against $threads_without_gl without GL"
  ((rss <= rss_without_gl + 32 * 1024)) ||
    die "$rss kB resident with GLX, against $rss_without_gl kB without GL"
fi

# The picture exactly, with every pass of the cycle to compare with (pass
# 361 would be pass 1 again).
shows_captured_picture() {
  timeout 10 import -window "$window" -depth 8 "ppm:$work/shot.ppm" 2>>"$work/import.log" &&
    "$check_picture" "$work/shot.ppm" "$work/raw" "$work/dac" "$1" >"$work/check.log"
}

if [[ "$case_name" == depth-* ]]; then
  rule=--eight-bits
  [[ "$depth" == 30 ]] && rule=--ten-bits
  status=0
  "$capture" --passes 361 --raw "$work/raw" --dac "$work/dac" >/dev/null || status=$?
  [[ "$status" == 35 ]] || die "dodeca-capture's status is $status"
  [[ "$(xwininfo -id "$window" | sed -n 's/^ *Depth: *//p')" == "$depth" ]] ||
    die "the window is not $depth bits deep"
  # 1600x1200 is the picture at 5 by 6 with no smooth step, every pixel of
  # it a DAC entry's colour; at the screen's corner, all of it is on it.
  xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1200
  wait_for 30 shows_captured_picture "$rule" || die "not a captured picture: $(cat "$work/check.log")"
  grep -q '^pass [0-9]* at 5x6 at 0,0 in 1600x1200$' "$work/check.log" || die "$(cat "$work/check.log")"
  # One VGA pixel's blue one step off, in the middle of the solid (its
  # block of 5 by 6 from 800,600), is found: the comparison is exact.
  cp "$work/shot.ppm" "$work/off.ppm"
  start=$(($(wc -c <"$work/off.ppm") - 1600 * 1200 * 3))
  for y in {600..605}; do
    for x in {800..804}; do
      offset=$((start + (y * 1600 + x) * 3 + 2))
      byte="$(od -An -tu1 -j "$offset" -N1 "$work/off.ppm" | tr -d ' ')"
      printf "\\$(printf '%03o' $((byte ^ 1)))" |
        dd of="$work/off.ppm" bs=1 seek="$offset" conv=notrunc status=none
    done
  done
  ! "$check_picture" "$work/off.ppm" "$work/raw" "$work/dac" "$rule" >"$work/off.log" ||
    die "a picture with one component off passes: $(cat "$work/off.log")"
  if [[ "$depth" == 30 ]]; then
    # dodeca's own image of the window: in memory shared with the server
    # (a System V segment, already marked for removal) where the server has
    # MIT-SHM, else sent in the requests.
    segments="$(grep -c ' /SYSV' "/proc/$dodeca_pid/maps" || true)"
    expected_segments=1
    [[ "$case_name" == depth-30-unshared ]] && expected_segments=0
    [[ "$segments" == "$expected_segments" ]] ||
      die "$segments shared memory segments mapped, not $expected_segments"
  fi
fi

# The whole screen is the window's: no bars where the screen is 4:3, and
# bars above and below where it is taller.
case "$case_name" in
fullscreen-1024x768)
  grep -q '^picture 1024x768 at 0,0 in 1024x768$' "$work/check.log" || die "$(cat "$work/check.log")"
  ;;
fullscreen-1280x1024)
  grep -q '^picture 1280x960 at 0,32 in 1280x1024$' "$work/check.log" || die "$(cat "$work/check.log")"
  ;;
fullscreen-1600x1200)
  status=0
  "$capture" --passes 361 --raw "$work/raw" --dac "$work/dac" >/dev/null || status=$?
  [[ "$status" == 35 ]] || die "dodeca-capture's status is $status"
  wait_for 30 shows_captured_picture --eight-bits || die "not a captured picture: $(cat "$work/check.log")"
  grep -q '^pass [0-9]* at 5x6 at 0,0 in 1600x1200$' "$work/check.log" || die "$(cat "$work/check.log")"
  ;;
esac

if [[ "$case_name" == resize ]]; then
  xdotool windowsize "$window" 1200 600
  wait_for 30 shows_demo --letterboxed || die "after resizing: $(cat "$work/check.log")"
  grep -q '^picture 800x600 at 200,0 in 1200x600$' "$work/check.log" || die "$(cat "$work/check.log")"
fi

if [[ "$case_name" == display-gone ]]; then
  # The server goes as a killed one does, with the window still up and the
  # demo drawing into it; whatever dodeca sends next finds the connection
  # broken.
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  wait_for 30 has_ended || die "still running once the display went away"
  status=0
  wait "$dodeca_pid" || status=$?
  [[ "$status" == 1 ]] || die "status $status, not 1"
  [[ ! -s "$work/stdout" ]] || die "something on standard output (the run did not end by a key)"
  [[ "$(wc -l <"$work/stderr")" == 1 ]] || die "standard error is not exactly one line"
  line="$(cat "$work/stderr")"
  [[ "$line" == dodeca:* ]] || die "standard error is not dodeca's own line"
  [[ "$line" != *'X connection to'* ]] || die "standard error has Xlib's message"
  expected="dodeca: the display $DISPLAY went away; the run ends"
  printf '%s\n' "$expected" | cmp -s - "$work/stderr" || die "standard error is not '$expected'"
  exit 0
fi

[[ "$case_name" == closed-pipe ]] && exec 5<&-

if [[ "$case_name" == close ]]; then
  "$close_window" "$window"
else
  timeout 20 xdotool windowfocus --sync "$window" key space
fi

wait_for 30 has_ended || die "still running after the key"
status=0
wait "$dodeca_pid" || status=$?

if [[ "$case_name" == full || "$case_name" == closed-pipe ]]; then
  [[ "$status" == 255 ]] || die "status $status, not 255"
  exit 0
fi
[[ "$status" == 35 ]] || die "status $status, not 35"
printf '%s\n' "$banner" | cmp -s - "$work/stdout" || die "standard output is not exactly the banner"
