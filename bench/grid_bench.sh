#!/usr/bin/env bash
# Builds the benchmarks and prints the grid figures: degree 360 on a global 15' grid with
# one thread, and (with --full) degree 2190 on a global 2.5' grid with two threads, each
# against one scalar synthesis by libsharp with as many threads: one element of each
# derivative order and the nine, computing only, with the ratio to libsharp's time and its
# target (grid_synthesis prints them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=OFF -DQUENDRILL_BENCH=ON >/dev/null
cmake --build build-bench -j 2 --target grid_synthesis >/dev/null
OMP_NUM_THREADS=1 build-bench/bench/grid_synthesis --degree 360 --increment 15m --threads 1 \
  --repeat 5 --output /tmp/quendrill-bench-360.nc
if [ "${1:-}" = "--full" ]; then
  OMP_NUM_THREADS=2 build-bench/bench/grid_synthesis --degree 2190 --increment 2.5m --threads 2 \
    --repeat 1 --output /tmp/quendrill-bench-2190.nc
fi
rm -f /tmp/quendrill-bench-360.nc /tmp/quendrill-bench-2190.nc
