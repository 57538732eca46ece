#!/usr/bin/env bash
# This is the DOS benchmark, not a test: DODBENCH.COM draws frames without
# waiting for the retrace and DODPACED.COM is the demo with its wait, each
# timed for 182 BIOS ticks (10 s of emulated time) in DOSBox with
# "cycles=fixed N":
#   scripts/dos-bench.sh [DOS_DIR] [N...]
# DOS_DIR is the folder of the .COM programs (build/dos by default).
#
# For each N it prints the frames a second without the wait and the emulated
# cycles of the mean and of the slowest frame (N cycles make an emulated
# millisecond); with the wait, the frames a second and the passes that
# missed a retrace. DOSBox's normal core spends one cycle on an instruction,
# and on a port access the cycles of a fixed emulated time, so a straight
# line through the mean cycles a frame against N gives the instructions a
# frame (at N = 0) and the port time a frame (the slope). Last, it narrows
# down, to 250 cycles, the slowest setting at which the demo misses no
# retrace of the 70 Hz refresh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dos_dir="$(cd "${1:-$root/build/dos}" && pwd)"
shift $(($# > 0 ? 1 : 0))
settings=("$@")
if ((${#settings[@]} == 0)); then
  settings=(3000 6000 10000 15000 20000 30000 50000)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Run PROGRAM at N cycles in a folder of its own; its report goes to
# $work/PROGRAM-N: "passes elapsed longest long-passes", times in cycles of
# the 1193182 Hz timer.
measure() {
  local program="$1" cycles="$2" folder="$work/$1-$2.dir"
  mkdir -p "$folder"
  cp "$dos_dir/$program.COM" "$folder/"
  "$root/scripts/dosbox-run.sh" "$folder" "fixed $cycles" "$program.COM > NUL"
  tr -d '\r' <"$folder/BENCH.TXT" >"$work/$program-$cycles"
}

# Print the frames a second of a report.
rate() { awk '{ printf "%.1f", $1 * 1193182 / $2 }' "$1"; }
# Turn a stretch of timer cycles into emulated cycles at N cycles a
# millisecond.
emulated() { awk -v n="$2" -v t="$1" 'BEGIN { printf "%.0f", t / 1193.182 * n }'; }

for cycles in "${settings[@]}"; do
  measure DODBENCH "$cycles" &
  measure DODPACED "$cycles" &
done
wait

printf '%-8s %12s %12s %14s %12s %8s\n' cycles "fps unpaced" "mean cycles" "slowest cycles" "fps paced" missed
for cycles in "${settings[@]}"; do
  read -r passes elapsed longest _ <"$work/DODBENCH-$cycles"
  mean="$(emulated "$((elapsed / passes))" "$cycles")"
  echo "$cycles $(awk -v c="$cycles" -v p="$passes" -v e="$elapsed" 'BEGIN { print c * 1000 * e / 1193182 / p }')" \
    >>"$work/per-frame"
  read -r _ _ _ missed <"$work/DODPACED-$cycles"
  printf '%-8s %12s %12s %14s %12s %8s\n' "$cycles" "$(rate "$work/DODBENCH-$cycles")" "$mean" \
    "$(emulated "$longest" "$cycles")" "$(rate "$work/DODPACED-$cycles")" "$missed"
done
awk '{ n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
     END { if (n < 2) exit
           slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); at0 = (sy - slope * sx) / n
           printf "fit: %.0f instructions a frame, plus %.2f ms of port accesses\n", at0, slope }' \
  "$work/per-frame"

# Bisect between the fastest setting that misses and the slowest that holds.
missed() { read -r _ _ _ m <"$work/DODPACED-$1" && echo "$m"; }
low=0
high=0
for cycles in "${settings[@]}"; do
  if (($(missed "$cycles") == 0)); then
    ((high == 0 || cycles < high)) && high="$cycles"
  elif ((cycles > low)); then
    low="$cycles"
  fi
done
if ((high == 0)); then
  echo "every setting missed retraces"
  exit 0
fi
while ((high - low > 250)); do
  middle=$(((low + high) / 2))
  measure DODPACED "$middle"
  echo "paced at $middle cycles: $(rate "$work/DODPACED-$middle") fps, $(missed "$middle") passes missed a retrace"
  if (($(missed "$middle") == 0)); then high="$middle"; else low="$middle"; fi
done
echo "slowest setting found to keep 70 Hz: cycles=fixed $high (misses at $low)"
echo "DODECA.COM: $(stat -c %s "$dos_dir/DODECA.COM") bytes"
