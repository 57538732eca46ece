#!/usr/bin/env bash
# Install what is missing, build dodeca-bench in build/ and run it once:
# scripts/bench.sh --help.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  cat <<'USAGE'
usage: scripts/bench.sh [--benchmark_OPTION...]

Installs the Debian packages of scripts/packages-run.txt and
packages-bench.txt that are missing (through sudo when not root), builds
dodeca-bench in build/ and runs it once: the demo's frame and its parts, the
memset limit, pixman and cairo, then the ratios of this one run, from the
median of five repetitions of each (docs/benchmark.md). Google Benchmark's
options go to it and win over these, for instance
  scripts/bench.sh --benchmark_filter=frame --benchmark_repetitions=1
build/bench/dodeca-bench --help lists them once built.
USAGE
}
answer_help "$@"
# Google Benchmark's own options all start so; anything else would be found
# wrong only after the build.
for argument in "$@"; do
  [[ "$argument" == --benchmark_[a-z]* ]] || refuse "unknown option '$argument'"
done

cd "$root"
scripts/check-build-dirs.sh build
scripts/install-deps.sh run bench

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODECA_BENCH=ON >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dodeca-bench >/dev/null

model="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "machine: ${model:-unknown processor}, $(nproc) cores, $(uname -sr)"
exec build/bench/dodeca-bench --benchmark_color=false --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
