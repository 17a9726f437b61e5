#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench) and runs them; every benchmark prints
# its figure against its reference as a counter (ratio, cpu_share_pct, growth_MiB).
#   scripts/bench.sh [benchmark options…]    every benchmark, then the download in a real
#                                            window (bench/window_download.sh, 3 minutes)
#   scripts/bench.sh --benchmark_filter=Open the benchmarks named, without the window
#   scripts/bench.sh window                  the download in a real window only
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD:-$ROOT/build-bench}"
window=yes benchmarks=yes
if [ "${1:-}" = window ]; then
  benchmarks=""
  shift
else
  for a in "$@"; do case "$a" in --benchmark_filter=*) window="" ;; esac; done
fi
"$ROOT/scripts/deps.sh" build bench ${window:+test}
"$ROOT/scripts/build.sh" "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAMBERLIN_BENCH=ON -DTAMBERLIN_TESTS=OFF
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
if [ -n "$benchmarks" ]; then
  LD_LIBRARY_PATH="$BUILD/drivers/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" QT_QPA_PLATFORM=offscreen \
    "$BUILD/bench/tamberlin_bench" --benchmark_counters_tabular=true "$@"
fi
if [ -n "$window" ]; then
  "$ROOT/bench/window_download.sh" "$BUILD"
fi
