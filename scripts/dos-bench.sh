#!/usr/bin/env bash
# This is the DOS benchmark, not a test: DODBENCH.COM draws frames without
# waiting for the retrace and DODPACED.COM is the demo with its wait, each
# timed for 182 BIOS ticks (10 s of emulated time) in DOSBox with
# "cycles=fixed N", on each machine DOSBox emulates of DOSBOX_MACHINES
# ("vgaonly svga_s3" unless set):
#   scripts/dos-bench.sh [DOS_DIR] [N...]
# DOS_DIR is the folder of the .COM programs (build/dos by default), the N
# the settings to try (3000 3250 3500 3750 4000 unless given). Both builds
# make DODECA.COM's own key test (int 21h function 0Bh) every pass.
#
# For each machine and N it prints the frames a second without the wait and
# the emulated cycles of the mean and of the slowest frame (N cycles make an
# emulated millisecond); with the wait, the frames a second, the passes that
# missed a retrace and the late flips: passes whose start-address write came
# after the retrace had begun, so that the CRTC latched it a refresh late.
# DOSBox's normal core spends one cycle on an instruction, and on a port
# access the cycles of a fixed emulated time, so a straight line through the
# mean cycles a frame against N gives the instructions a frame (at N = 0)
# and the port time a frame (the slope); the first machine's unpaced build
# runs at 6000, 12000 and 20000 too, so that the line spans a wide range.
# Last, on the first machine, it narrows down, to 250 cycles, the slowest
# setting at which the demo neither misses a retrace of the 70 Hz refresh
# nor flips a page late.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dos_dir="$(cd "${1:-$root/build/dos}" && pwd)"
shift $(($# > 0 ? 1 : 0))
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
