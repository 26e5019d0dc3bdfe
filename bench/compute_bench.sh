#!/usr/bin/env bash
# The whole `quendrill compute` process on 1 and on 2 threads, measured in one run on this
# machine: 20 000 points (POINTS) at degree 360, scattered (every point a new latitude) and
# along rows of a 0.25-degree grid, best of five each; the ratio of the two beside its goal,
# the engine's own throughput on one thread beside today's, and the time of one point at
# degree 2190 (model reading and set-up) beside its goal.
# Usage: bench/compute_bench.sh [POINTS]
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-20000}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_BENCH=ON -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target quendrill bench_make_inputs bench_exact_throughput \
  >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/bench_make_inputs "$work" 360 "$points" >/dev/null
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) cores, $(date -u +%Y-%m-%d)"

# best of five wall-clock times of a command, in seconds
best_of_five() {
  local best=1000 t
  for _ in 1 2 3 4 5; do
    t=$( { /usr/bin/time -f "%e" "$@" >/dev/null; } 2>&1 | tail -1)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}

echo "whole process, quendrill compute of $points points at degree 360 (best of 5):"
for kind in scattered rows; do
  one=$(best_of_five build-bench/quendrill compute -q -m "$work/model.txt" -p "$work/$kind.txt" \
    -o "$work/out.txt" --threads 1)
  two=$(best_of_five build-bench/quendrill compute -q -m "$work/model.txt" -p "$work/$kind.txt" \
    -o "$work/out.txt" --threads 2)
  awk -v k="$kind" -v a="$one" -v b="$two" \
    'BEGIN { printf "  %-9s 1 thread %5.2f s, 2 threads %5.2f s: %.2fx   (goal >= 1.85x)\n", k, a, b, a / b }'
done
echo "engine alone, one thread (goal: not below about 22000 scattered and 48000 along rows per second):"
for kind in scattered rows; do
  build-bench/bench/bench_exact_throughput "$work/model.txt" "$work/$kind.txt" 1 |
    awk -v k="$kind" '/^threads/ { printf "  %-9s %s points/s\n", k, $5 }'
done

# One point at degree 2190: model reading, engine set-up, the point.
mkdir -p "$work/d2190"
build-bench/bench/bench_make_inputs "$work/d2190" 2190 1 >/dev/null
size=$(du -m "$work/d2190/model.txt" | cut -f1)
t=$(best_of_five build-bench/quendrill compute -q -m "$work/d2190/model.txt" \
  -p "$work/d2190/scattered.txt" -o "$work/out.txt")
echo "whole process, compute of one point at degree 2190 ($size MB native model, best of 5): $t s   (goal < 0.5 s)"
