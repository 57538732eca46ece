#!/usr/bin/env bash
# Install what is missing, build dodeca-bench in build/ and run it once: the
# demo's frame and its parts, the memset limit, pixman and cairo, then the
# ratios of this one run, from the median of five repetitions of each.
# Arguments go to the benchmark and win over these (for instance
# --benchmark_filter=frame or --benchmark_repetitions=1).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/check-build-dirs.sh build
scripts/install-deps.sh run bench

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODECA_BENCH=ON >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dodeca-bench >/dev/null

model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "machine: ${model:-unknown processor}, $(nproc) cores, $(uname -sr)"
exec build/bench/dodeca-bench --benchmark_color=false --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
