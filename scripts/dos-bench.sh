#!/usr/bin/env bash
# The DOS benchmark, not a test: DODECA.COM's frame in DOSBox at fixed
# speeds, with and without its retrace wait: scripts/dos-bench.sh --help.
#
# DOSBox's normal core spends one cycle on an instruction, and on a port
# access the cycles of a fixed emulated time, so a straight line through the
# mean cycles a frame against N gives the instructions a frame (at N = 0)
# and the port time a frame (the slope); the first machine's unpaced build
# runs at 6000, 12000 and 20000 too, so that the line spans a wide range.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/dos-bench.sh [DOS_DIR] [N...]

Times DODBENCH.COM (frames drawn without waiting for the retrace) and
DODPACED.COM (the demo with its wait) for 182 BIOS ticks (10 s of emulated
time) in DOSBox with "cycles=fixed N", for each N (3000 3250 3500 3750 4000
unless given), on each machine of DOSBOX_MACHINES ("vgaonly svga_s3" unless
set). DOS_DIR holds the programs (build/dos unless given; cmake --build
build --target dos-bench builds them and runs this). Both builds make
DODECA.COM's own key test (int 21h function 0Bh) every pass.

For each machine and N it prints the frames a second without the wait and
the emulated cycles of the mean and of the slowest frame (N cycles make an
emulated millisecond); with the wait, the frames a second, the passes that
missed a retrace and the late flips (passes whose start-address write came
after the retrace had begun, so that the CRTC latched it a refresh late).
Then a fit of the instructions and the port time a frame, and, on the first
machine, the slowest setting, to 250 cycles, at which the demo neither
misses a retrace of the 70 Hz refresh nor flips a page late (docs/dos.md).
USAGE
}
answer_help "$@"
for argument in "$@"; do
  [[ "$argument" != -* ]] || refuse "unknown option '$argument'"
done
dos_dir="$root/build/dos"
if (($# > 0)) && [[ "$1" == *[!0-9]* ]]; then
  dos_dir="$1"
  shift
fi
for cycles in "$@"; do
  [[ "$cycles" =~ ^[1-9][0-9]{2,5}$ ]] || refuse "'$cycles' is not a setting: give cycles from 100 to 999999"
done
for program in DODBENCH DODPACED; do
  if [[ ! -f "$dos_dir/$program.COM" ]]; then
    echo "dos-bench.sh: $dos_dir has no $program.COM: build it with" \
      "'cmake --build build --target dodeca_dos', or give the folder that has it" >&2
    exit 1
  fi
done
dos_dir="$(cd "$dos_dir" && pwd)"
settings=("$@")
if ((${#settings[@]} == 0)); then
  settings=(3000 3250 3500 3750 4000)
fi
read -r -a machines <<<"${DOSBOX_MACHINES:-vgaonly svga_s3}"
first="${machines[0]}"
fit_settings=()
for cycles in 6000 12000 20000; do
  [[ " ${settings[*]} " == *" $cycles "* ]] || fit_settings+=("$cycles")
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Run PROGRAM at N cycles on MACHINE in a folder of its own; its report goes
# to $work/MACHINE-PROGRAM-N: "passes elapsed longest long-passes late-flips
# key", times in cycles of the 1193182 Hz timer.
measure() {
  local machine="$1" program="$2" cycles="$3" folder="$work/$1-$2-$3.dir"
  mkdir -p "$folder"
  cp "$dos_dir/$program.COM" "$folder/"
  DOSBOX_MACHINE="$machine" "$root/scripts/dosbox-run.sh" "$folder" "fixed $cycles" "$program.COM > NUL"
  tr -d '\r' <"$folder/BENCH.TXT" >"$work/$machine-$program-$cycles"
  if [[ "$(cut -d' ' -f6 "$work/$machine-$program-$cycles")" != 0 ]]; then
    echo "dos-bench: a key ended $program at $cycles cycles on $machine before its time" >&2
    return 1
  fi
}

# Print the frames a second of a report.
rate() { awk '{ printf "%.1f", $1 * 1193182 / $2 }' "$1"; }
# Turn a stretch of timer cycles into emulated cycles at N cycles a
# millisecond.
emulated() { awk -v n="$2" -v t="$1" 'BEGIN { printf "%.0f", t / 1193.182 * n }'; }

pids=()
for machine in "${machines[@]}"; do
  for cycles in "${settings[@]}"; do
    measure "$machine" DODBENCH "$cycles" &
    pids+=($!)
    measure "$machine" DODPACED "$cycles" &
    pids+=($!)
  done
done
for cycles in "${fit_settings[@]}"; do
  measure "$first" DODBENCH "$cycles" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done

# One row of the table; a setting the paced build did not run at shows "-".
row() {
  local machine="$1" cycles="$2" passes elapsed longest paced="-" missed="-" late="-"
  read -r passes elapsed longest _ <"$work/$machine-DODBENCH-$cycles"
  if [[ "$machine" == "$first" ]]; then
    echo "$cycles $(awk -v c="$cycles" -v p="$passes" -v e="$elapsed" 'BEGIN { print c * 1000 * e / 1193182 / p }')" \
      >>"$work/per-frame"
  fi
  if [[ -f "$work/$machine-DODPACED-$cycles" ]]; then
    paced="$(rate "$work/$machine-DODPACED-$cycles")"
    read -r _ _ _ missed late _ <"$work/$machine-DODPACED-$cycles"
  fi
  printf '%-8s %-8s %12s %12s %14s %10s %7s %5s\n' "$machine" "$cycles" "$(rate "$work/$machine-DODBENCH-$cycles")" \
    "$(emulated "$((elapsed / passes))" "$cycles")" "$(emulated "$longest" "$cycles")" "$paced" "$missed" "$late"
}

printf '%-8s %-8s %12s %12s %14s %10s %7s %5s\n' machine cycles "fps unpaced" "mean cycles" "slowest cycles" \
  "fps paced" missed late
for machine in "${machines[@]}"; do
  for cycles in "${settings[@]}"; do
    row "$machine" "$cycles"
  done
  if [[ "$machine" == "$first" ]]; then
    for cycles in "${fit_settings[@]}"; do
      row "$machine" "$cycles"
    done
  fi
done
awk -v m="$first" '{ n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
     END { if (n < 2) exit
           slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); at0 = (sy - slope * sx) / n
           printf "fit (%s): %.0f instructions a frame, plus %.2f ms of port accesses\n", m, at0, slope }' \
  "$work/per-frame"

# A setting holds when the paced build neither missed a retrace nor flipped
# a page late there.
holds() {
  local missed late
  read -r _ _ _ missed late _ <"$work/$first-DODPACED-$1"
  ((missed == 0 && late == 0))
}
report() {
  local missed late
  read -r _ _ _ missed late _ <"$work/$first-DODPACED-$1"
  echo "paced on $first at $1 cycles: $(rate "$work/$first-DODPACED-$1") fps, $missed passes missed a retrace, $late flips late"
}

# Bisect between the fastest setting that fails and the slowest that holds;
# when none holds, step up 1000 cycles at a time to one that does.
low=0
high=0
top=0
for cycles in "${settings[@]}"; do
  if holds "$cycles"; then
    ((high == 0 || cycles < high)) && high="$cycles"
  elif ((cycles > low)); then
    low="$cycles"
  fi
  ((cycles > top)) && top="$cycles"
done
while ((high == 0)); do
  top=$((top + 1000))
  if ((top > 50000)); then
    echo "every setting up to 50000 cycles missed retraces or flipped late"
    exit 0
  fi
  measure "$first" DODPACED "$top"
  report "$top"
  if holds "$top"; then high="$top"; else low="$top"; fi
done
while ((high - low > 250)); do
  middle=$(((low + high) / 2))
  measure "$first" DODPACED "$middle"
  report "$middle"
  if holds "$middle"; then high="$middle"; else low="$middle"; fi
done
echo "slowest setting found to keep 70 Hz on $first, no retrace missed and no flip late: cycles=fixed $high (fails at $low)"
echo "DODECA.COM: $(stat -c %s "$dos_dir/DODECA.COM") bytes"
