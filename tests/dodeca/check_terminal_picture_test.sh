#!/usr/bin/env bash
# check_terminal_picture on screenshots made to order (make_terminal_shot.py)
# from a capture: what it must accept, at each scale and in each colour
# rule, and the faults it must find, each with what it says.
#
#   check_terminal_picture_test.sh CHECKER CAPTURE
set -euo pipefail
check="$1" capture="$2"
make_shot="$(dirname "${BASH_SOURCE[0]}")/make_terminal_shot.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The program's own status, 35, is the capture's.
status=0
"$capture" --passes 361 --raw "$work/raw" --dac "$work/dac" >/dev/null || status=$?
[[ "$status" == 35 ]] || { echo "FAIL: dodeca-capture's status is $status" >&2; exit 1; }

# One row a case: the screenshot (size, background, what is on it), the
# checker's options, its status, and its line as a bash pattern. DAC entry
# 178 is the top band, red 50 (203 in 8 bits, 201 to 204 under the sixel
# rule), entry 129 the bottom one, red 1 (4).
failures=0
while IFS='|' read -r name shot options status line; do
  [[ -z "$name" || "$name" == '#'* ]] && continue
  read -ra shot_args <<<"$shot"
  read -ra check_args <<<"$options"
  python3 "$make_shot" "$work/shot.ppm" "$work/raw" "$work/dac" "${shot_args[@]}"
  got_status=0
  got_line="$("$check" "$work/shot.ppm" "$work/raw" "$work/dac" "${check_args[@]}")" || got_status=$?
  # shellcheck disable=SC2053 # the expected line is a pattern
  if [[ "$got_status" != "$status" || "$got_line" != $line ]]; then
    echo "FAIL ($name): status $got_status, '$got_line'; expected status $status, '$line'" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
# The picture found and named by its pass, at each scale, on a light and on a
# black background (on which the bottom band, (4,0,0), is still the picture).
exact-scale-1|640 388 255,255,255 --pass 200 --at 160,94|--exact|0|pass 200 s=1 at 160,94 in 640x388
exact-scale-2-black|1300 900 0,0,0 --pass 17 --scale 2 --at 10,50|--exact|0|pass 17 s=2 at 10,50 in 1300x900
exact-whole-screen|320 200 0,0,0 --pass 1|--exact --background 0,0,0|0|pass 1 s=1 at 0,0 in 320x200
sixel-low-scale-3|1000 700 255,255,255 --pass 360 --scale 3 --at 20,0 --colours sixel-low|--sixel|0|pass 360 s=3 at 20,0 in 1000x700
sixel-high|648 400 0,0,0 --pass 99 --at 1,2 --colours sixel-high|--sixel|0|pass 99 s=1 at 1,2 in 648x400
background-given|640 388 0,0,0 --pass 5 --at 3,4 --set 639,387,255,255,255|--exact --background 0,0,0|1|what is not the background, 637x384 at 3,4 in 640x388, is not 320 by 200 blocks of one size
background-from-corner|640 388 9,9,9 --pass 5 --at 300,188|--exact|0|pass 5 s=1 at 300,188 in 640x388
# Colours out of their rule: the sixel's within a rounding are not exact, and
# one component one beyond the rule is one pixel wrong.
sixel-under-exact|640 388 255,255,255 --pass 42 --at 100,50 --colours sixel-low|--exact|1|s=1 at 100,50 in 640x388 equals none of the 361 passes; the nearest, pass *
sixel-one-beyond|640 400 0,0,0 --pass 42 --at 100,50 --colours sixel-high --set 100,50,205,0,0|--sixel|1|s=1 at 100,50 in 640x400 equals none of the 361 passes; the nearest, pass 42, differs in 1 pixels, first at 0,0: (205,0,0) for DAC entry 178 (50,0,0)
exact-one-beyond|640 400 0,0,0 --pass 42 --at 100,50 --set 419,249,5,0,0|--exact|1|s=1 at 100,50 in 640x400 equals none of the 361 passes; the nearest, pass 42, differs in 1 pixels, first at 319,199: (5,0,0) for DAC entry 129 (1,0,0)
# A block of two colours, a stray cell of text beside the picture, nothing.
block-not-uniform|700 450 255,255,255 --pass 42 --scale 2 --set 1,1,203,0,1|--exact|1|VGA pixel 0,0 is not one colour: (203,0,1) at 1,1, (203,0,0) at 0,0
text-beside|640 388 255,255,255 --pass 42 --at 160,94 --text 0,375|--exact|1|what is not the background, 480x294 at 0,94 in 640x388, is not 320 by 200 blocks of one size
nothing|640 388 255,255,255|--exact|1|no picture: every pixel is the background (255,255,255)
# No picture: the background and grey text pass; a pixel of the demo's red
# or blue, or any other colour, does not.
no-picture-light|640 388 255,255,255 --text 0,0 --text 6,0 --text 600,300|--exact --no-picture|0|no picture in 640x388
no-picture-dark|640 388 0,0,0 --text 0,0 --text 6,0|--sixel --no-picture|0|no picture in 640x388
no-picture-band|640 388 255,255,255 --text 0,0 --set 300,200,203,0,0|--exact --no-picture|1|(203,0,0) at 300,200 is the demo's DAC entry 178 (50,0,0)
no-picture-band-sixel|640 388 0,0,0 --set 300,200,201,0,0|--sixel --no-picture|1|(201,0,0) at 300,200 is the demo's DAC entry 178 (50,0,0)
no-picture-blue|640 388 0,0,0 --set 30,20,0,0,255|--exact --no-picture|1|(0,0,255) at 30,20 is the demo's DAC entry *
no-picture-whole|640 388 255,255,255 --pass 42 --at 160,94|--sixel --no-picture|1|(203,0,0) at 160,94 is the demo's DAC entry 178 (50,0,0)
no-picture-green|640 388 255,255,255 --set 1,1,0,255,0|--exact --no-picture|1|(0,255,0) at 1,1 is neither the background (255,255,255) nor a grey
CASES
((failures == 0)) || exit 1
