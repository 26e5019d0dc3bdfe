#!/usr/bin/env bash
# Throughput of the exact engine at degree 360, measured in one run on this machine:
# points/s for scattered points (every point a new latitude) and for a grid written row by
# row, at 1 and 2 threads, the peak memory of a whole run of the program, and the same
# points through GeographicLib's Gravity -A (Debian geographiclib-tools) on the same model
# as a ratio. Usage: bench/run_throughput.sh [POINTS]   (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-20000}
command -v Gravity >/dev/null || { echo "installing geographiclib-tools"; apt-get install -y -qq geographiclib-tools >/dev/null; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_BENCH=ON -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/bench_make_inputs "$work" 360 "$points"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) cores, $(date -u +%Y-%m-%d)"
for kind in scattered rows; do
  echo "== $kind, $points points, degree 360 (synthetic Kaula-spectrum model)"
  build-bench/bench/bench_exact_throughput "$work/model.txt" "$work/$kind.txt" 1 2 | sed 's/^/  engine: /'
  # the whole program: reading, computing on all cores, writing output.txt
  ( cd "$work" && printf 'model.txt\n%s.txt\n0\n' "$kind" |
      /usr/bin/time -f "  program (all cores, reading and writing included): %e s, peak memory %M KB" \
      "$OLDPWD/build-bench/quendrill" >/dev/null ) 2>&1 | tail -1 || true
  awk 'NR > 1 {print $3, $2, $4}' "$work/$kind.txt" > "$work/gl.txt"
  start=$(date +%s.%N)
  Gravity -d "$work" -n bench -A --input-file "$work/gl.txt" >/dev/null
  end=$(date +%s.%N)
  awk -v n="$points" -v a="$start" -v b="$end" \
    'BEGIN { printf "  GeographicLib Gravity -A (one core, anomaly and deflections only): %.0f points/s\n", n / (b - a) }'
done
