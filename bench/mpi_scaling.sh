#!/usr/bin/env bash
# Strong scaling of quendrill-mpi: a global 5' grid of the nine elements at degree 2190
# (the synthetic Kaula model of bench_make_inputs), one thread per process, on 1 and 2
# processes, and the one-process quendrill for comparison. Prints each run's wall time and
# each process's CPU time (user + system) and peak memory, and the time to read the model
# (quendrill info). Needs a build with -DQUENDRILL_BENCH=ON (default folder build-bench).
#   bench/mpi_scaling.sh [BUILD] [REPEAT] [INCREMENT] [DEGREE]
set -euo pipefail
build=$(realpath "${1:-build-bench}")
repeat=${2:-2}
increment=${3:-5m}
degree=${4:-2190}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_make_inputs" "$work" "$degree" 10 >/dev/null
model=$work/model.txt
run=(mpirun -q --allow-run-as-root --oversubscribe)
rank_time=(/usr/bin/time -f "  process: %e s wall, %U s user, %S s system, %M KB peak")
/usr/bin/time -f "read the model (quendrill info): %e s, %M KB peak" \
  "$build/quendrill" info -m "$model" >/dev/null
for r in $(seq "$repeat"); do
  /usr/bin/time -f "quendrill --threads 1: %e s wall, %U s user, %M KB peak" \
    "$build/quendrill" grid -m "$model" -Rg -I"$increment" -o "$work/one.nc" --threads 1
  for np in 1 2; do
    /usr/bin/time -f "quendrill-mpi -np $np --threads 1: %e s wall" \
      "${run[@]}" -np "$np" "${rank_time[@]}" "$build/quendrill-mpi" grid -m "$model" -Rg \
      -I"$increment" -o "$work/np$np.nc" --threads 1
  done
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
done 2>&1
ls -l "$work"/*.nc | awk '{print "file: " $5 " bytes " $9}' | head -1
