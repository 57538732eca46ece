#!/usr/bin/env bash
# The DOS benchmark (not a test): DODBENCH.COM draws frames without waiting
# for the retrace and DODPACED.COM with the wait, each for 182 BIOS timer
# ticks (10 s of emulated time), in DOSBox with "cycles=fixed N":
#   scripts/dos-bench.sh [DOS_DIR] [N...]
# DOS_DIR is the folder of the .COM programs (build/dos by default). For each
# N it prints the frames a second of both builds and the emulated cycles a
# frame of the unpaced one (N cycles make an emulated millisecond). DOSBox's
# normal core spends one cycle on an instruction, and on a port access the
# cycles of a fixed emulated time: a straight line through cycles a frame
# against N gives the instructions a frame (at N = 0) and the port time a
# frame (its slope). Then it narrows down, to 250 cycles, the slowest
# setting at which the paced build keeps the 70 Hz refresh of mode 13h.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dos_dir="$(cd "${1:-$root/build/dos}" && pwd)"
shift $(($# > 0 ? 1 : 0))
settings=("$@")
if ((${#settings[@]} == 0)); then
  settings=(3000 6000 10000 15000 20000 30000)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Run PROGRAM at N cycles in a folder of its own; print "passes ticks".
measure() {
  local program="$1" cycles="$2" folder="$work/$1-$2"
  mkdir -p "$folder"
  cp "$dos_dir/$program.COM" "$folder/"
  "$root/scripts/dosbox-run.sh" "$folder" "fixed $cycles" "$program.COM > NUL"
  tr -d '\r' <"$folder/BENCH.TXT"
}

# Frames a second from "passes ticks": the timer ticks at 1193182 / 65536 Hz.
rate() { awk -v p="$1" -v t="$2" 'BEGIN { printf "%.1f", p * 1193182 / 65536 / t }'; }

# The refresh rate of mode 13h: a 25.175 MHz dot clock, 800 dots by 449 lines.
refresh=70.09
# A paced run keeps the refresh when it misses no retrace; a single miss
# costs a whole frame, more than the count's rounding.
holds() { awk -v f="$1" -v r="$refresh" 'BEGIN { exit !(f >= r - 0.1) }'; }

printf '%-8s %12s %14s %12s\n' cycles "fps unpaced" "cycles/frame" "fps paced"
declare -A paced=()
for cycles in "${settings[@]}"; do
  measure DODBENCH "$cycles" >"$work/unpaced-$cycles" &
  measure DODPACED "$cycles" >"$work/paced-$cycles" &
done
wait
for cycles in "${settings[@]}"; do
  read -r passes ticks <"$work/unpaced-$cycles"
  unpaced="$(rate "$passes" "$ticks")"
  per_frame="$(awk -v c="$cycles" -v f="$unpaced" 'BEGIN { printf "%.0f", c * 1000 / f }')"
  read -r passes ticks <"$work/paced-$cycles"
  paced[$cycles]="$(rate "$passes" "$ticks")"
  printf '%-8s %12s %14s %12s\n' "$cycles" "$unpaced" "$per_frame" "${paced[$cycles]}"
  echo "$cycles $per_frame" >>"$work/per-frame"
done
awk '{ n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
     END { if (n < 2) exit
           slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); at0 = (sy - slope * sx) / n
           printf "fit: %.0f instructions a frame, plus %.2f ms of port accesses\n", at0, slope }' \
  "$work/per-frame"

# Bisect between the fastest setting that misses and the slowest that holds.
low=0
high=0
for cycles in "${settings[@]}"; do
  if holds "${paced[$cycles]}"; then
    ((high == 0 || cycles < high)) && high="$cycles"
  elif ((cycles > low)); then
    low="$cycles"
  fi
done
if ((high == 0)); then
  echo "no setting held ${refresh} Hz"
  exit 0
fi
while ((high - low > 250)); do
  middle=$(((low + high) / 2))
  measure DODPACED "$middle" >"$work/paced-$middle"
  read -r passes ticks <"$work/paced-$middle"
  fps="$(rate "$passes" "$ticks")"
  echo "paced at $middle cycles: $fps fps"
  if holds "$fps"; then high="$middle"; else low="$middle"; fi
done
echo "slowest setting found to hold ${refresh} Hz: cycles=fixed $high (misses at $low)"
echo "DODECA.COM: $(stat -c %s "$dos_dir/DODECA.COM") bytes"
