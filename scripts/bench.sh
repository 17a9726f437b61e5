#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench) and runs them; every benchmark prints
# its figure against its reference as a counter (ratio, cpu_share_pct, growth_MiB).
#   scripts/bench.sh [benchmark options…]   e.g. --benchmark_filter=Open
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD:-$ROOT/build-bench}"
"$ROOT/scripts/deps.sh" build bench
"$ROOT/scripts/build.sh" "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTAMBERLIN_BENCH=ON -DTAMBERLIN_TESTS=OFF
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
export LD_LIBRARY_PATH="$BUILD/drivers/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export QT_QPA_PLATFORM=offscreen
exec "$BUILD/bench/tamberlin_bench" --benchmark_counters_tabular=true "$@"
