#!/usr/bin/env bash
# Speed of the Python module against the command line, one run on this machine: a million
# points at degree 360 through Model.compute (scattered, and grid rows), the global 15'
# grid through Model.grid, and how soon Ctrl-C stops them (bench/python_bench.py prints
# each figure beside its target). The model is the synthetic degree-360 model of the other
# benchmarks. Usage: bench/python_bench.sh [POINTS [REPEAT]]   (default 1000000, 2)
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-1000000}
repeat=${2:-2}
scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_BENCH=ON -DQUENDRILL_TESTS=OFF \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build-bench -j "$(nproc)" --target quendrill _quendrill bench_make_inputs >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/bench_make_inputs "$work" 360 "$points"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) cores, $(date -u +%Y-%m-%d)"
PYTHONPATH=build-bench/python /usr/bin/python3 bench/python_bench.py build-bench/quendrill \
  "$work/model.txt" "$work/scattered.txt" "$work/rows.txt" --repeat "$repeat"
