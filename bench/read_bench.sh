#!/usr/bin/env bash
# Speed of model reading, measured in one run on this machine: read_model of a synthetic
# degree-N model (native, ICGEM with sigmas, ICGEM gzip-compressed) on one thread and on
# all cores, then the whole process `quendrill info -m MODEL` (best of five), each beside
# its goal. Usage: bench/read_bench.sh [N] [DIR]   (default 2190; the inputs, about 300 MB,
# are written into DIR, a temporary folder by default, and kept there when DIR is given)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-2190}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_BENCH=ON -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target quendrill model_reading >/dev/null
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) cores, $(date -u +%Y-%m-%d)"
build-bench/bench/model_reading "$work" "$N"
echo "whole process, quendrill info -m MODEL on $(nproc) cores (best of 5):"
for model in model.txt model.gfc model.gfc.gz; do
  best=1000
  for _ in 1 2 3 4 5; do
    t=$( { /usr/bin/time -f "%e" build-bench/quendrill info -m "$work/$model" >/dev/null; } 2>&1 )
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  size=$(du -m "$work/$model" | cut -f1)
  goal=""
  [ "$model" = model.txt ] && goal="   (goal < 0.25 s for the 130 MB degree-2190 native model)"
  printf '  %-13s %5s MB on disk: %s s%s\n' "$model" "$size" "$best" "$goal"
done
