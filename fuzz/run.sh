#!/usr/bin/env bash
# Runs every fuzz target with libFuzzer for SECONDS each (default 20), starting from its
# seed corpus (fuzz/corpus/TARGET) and its regression inputs (fuzz/regressions/TARGET);
# new inputs go to build-fuzz/corpus/TARGET. Prints the executions and the coverage of
# each target; exits non-zero when a target finds a crash, a leak, a timeout or an
# out-of-memory (the input is left in build-fuzz/findings: make it a regression input).
# Needs clang with libFuzzer (Debian clang, libclang-rt-14-dev); without clang it says so
# and exits 0.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#   FUZZ_RUNS=10000000 fuzz/run.sh 0 TARGET...   (stop after that many executions instead;
#                                                SECONDS 0 means no time limit)
#   FUZZ_MAX_LEN=4096 ...                        (longest input, 65536 by default: shorter
#                                                inputs keep a long run fast)
#   FUZZ_JOBS=1 ...                              (targets run side by side, one a core by
#                                                default: each still runs SECONDS on a core
#                                                of its own, so two cores halve the wall time)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
limits=(-max_total_time="$seconds")
[ -n "${FUZZ_RUNS:-}" ] && limits+=(-runs="$FUZZ_RUNS")
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, fuzz targets not run"
  exit 0
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_record_tokenizer fuzz_recognisers fuzz_model_native fuzz_model_icgem
           fuzz_model_table fuzz_model_gsm fuzz_model_gzip fuzz_point_columns fuzz_grid_region)
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRILL_FUZZ=ON \
  -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null
mkdir -p build-fuzz/findings
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] || jobs=1

# One target under libFuzzer; its summary line goes to build-fuzz/TARGET.result, its exit
# status to build-fuzz/TARGET.status (0 or 1), so that a failure never stops the others.
fuzz_one() {
  local t=$1
  local work=build-fuzz/corpus/$t
  mkdir -p "$work"
  local seeds=(fuzz/corpus/"$t")
  [ -d fuzz/regressions/"$t" ] && seeds+=(fuzz/regressions/"$t")
  local log=build-fuzz/$t.log result status=0
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-fuzz/fuzz/"$t" "$work" "${seeds[@]}" "${limits[@]}" -timeout=10 \
      -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-65536}" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/findings/"$t"- >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
    status=1
  fi
  local execs cov
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') || true
  cov=$(grep -E '^#[0-9]+' "$log" | tail -1 |
    sed -n 's/.*cov: \([0-9]*\).*ft: \([0-9]*\).*/\1 edges, \2 features/p') || true
  printf '%-24s %12s executions  %-28s %s\n' "$t" "${execs:-?}" "${cov:-?}" "$result" \
    >build-fuzz/"$t".result
  echo "$status" >build-fuzz/"$t".status
}

running=0
for t in "${targets[@]}"; do
  rm -f build-fuzz/"$t".result build-fuzz/"$t".status
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

# The summary in the order of the targets.
status=0
for t in "${targets[@]}"; do
  if [ -f build-fuzz/"$t".result ]; then
    cat build-fuzz/"$t".result
  else
    printf '%-24s did not finish\n' "$t"
  fi
  [ "$(cat build-fuzz/"$t".status 2>/dev/null)" = 0 ] || status=1
done
exit $status
