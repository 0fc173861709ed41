#!/usr/bin/env bash
# Builds the host preset and runs the benchmark: both functions, every kernel set the CPU
# runs, beside memcpy of the same output bytes; then libquendral's formats both ways, the routes it
# is compared with (libyuv's two passes, GStreamer's converter) and the choice of stores;
# with a summary of speeds and ratios at the end. Takes a few minutes; options go to the
# benchmark, e.g.
#   scripts/bench.sh --benchmark_filter=3840x2160
#   scripts/bench.sh --tables      only the cases docs/performance.md quotes, and only the
#                                  summary's tables (the full output: build/bench-tables.log)
# The build prints nothing unless it fails; its logs are build/host/*.log.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/common.sh
need_host_preset
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev
need_file /usr/include/libyuv.h libyuv-dev  # the two-pass route the benchmark compares with
install_missing

tables=false
if [ "${1:-}" = --tables ]; then
  tables=true
  shift
fi

echo "building the benchmark (host preset)..." >&2
build_preset host quendral_bench
# Ten short repetitions of every case, interleaved at random so that a change in the
# machine's load spreads over all cases; the summary takes the median of each.
run=(build/host/bench/quendral_bench --benchmark_repetitions=10
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05)
if ! $tables; then
  exec "${run[@]}" "$@"
fi
"${run[@]}" --benchmark_filter='^(formats|pack|routes|stores)/' --benchmark_color=false "$@" \
  >build/bench-tables.log 2>&1 || { tail -n 20 build/bench-tables.log >&2; exit 1; }
grep '^warning' build/bench-tables.log || true
sed -n '/^== summary ==$/,$p' build/bench-tables.log | sed 1d
