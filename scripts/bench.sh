#!/usr/bin/env bash
# Builds the host preset and runs the benchmark: both functions, every kernel set the CPU
# runs, beside memcpy of the same output bytes, with a summary of speeds and ratios at
# the end. Takes a few minutes; options go to the benchmark, e.g.
#   scripts/bench.sh --benchmark_filter=3840x2160
# The build prints nothing unless it fails; its logs are build/host/*.log.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/common.sh
need_host_preset
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev
install_missing

echo "building the benchmark (host preset)..." >&2
build_preset host quendral_bench
# Ten short repetitions of every case, interleaved at random so that a change in the
# machine's load spreads over all cases; the summary takes the median of each.
exec build/host/bench/quendral_bench --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 "$@"
