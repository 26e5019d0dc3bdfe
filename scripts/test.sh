#!/usr/bin/env bash
# Builds everything (installing missing packages) and runs every test: the unit tests of
# the release build with the Python module's pytest tests (for /usr/bin/python3; the
# module is then installed into that interpreter's user site-packages), the man pages
# rendered and checked, the README's examples, and the Debian packages built by cpack,
# unpacked with dpkg -x and run; then the same unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then 20 s of libFuzzer on each fuzz target, two at a time on
# two cores. Where the shared conformance kit lies beside the clone (../shared/conformance),
# it runs too. At the end (or where it stops) it prints the wall time of each stage.
#
# Every test runs here, those labelled slow too; while editing, `ctest --test-dir build -j2
# -LE slow` runs the others in a fraction of the time (docs/architecture.md).
set -euo pipefail
cd "$(dirname "$0")/.."

# The wall time of each stage, printed on every exit.
stage_names=()
stage_seconds=()
stage=""
stage_start=$SECONDS
begin_stage() {
  [ -z "$stage" ] || { stage_names+=("$stage"); stage_seconds+=($((SECONDS - stage_start))); }
  stage=$1
  stage_start=$SECONDS
}
report_stages() {
  local status=$? note="" summary="" i
  [ $status -eq 0 ] || note=" (stopped in $stage)"
  begin_stage ""
  for i in "${!stage_names[@]}"; do
    summary+="${summary:+, }${stage_names[i]} ${stage_seconds[i]} s"
  done
  echo "wall time: $summary, total $SECONDS s$note"
}
trap report_stages EXIT

begin_stage setup
scripts/setup.sh
python3 scripts/check_layers.py
jobs=$(nproc)

begin_stage "release build+tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=ON \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake --install build --component python >/dev/null
(cd / && /usr/bin/python3 -c "import quendrill") || { echo "the installed module does not import"; exit 1; }

# The sanitizers see every test that runs C++ code of the program, those labelled slow
# too: the long runs reach what the short ones do not (the highest degrees, where indices
# grow and the recursions leave the range of doubles). CMake leaves out what cannot run
# instrumented or checks no code of the program: the Python module (an uninstrumented
# interpreter cannot load it), the Debian packages (which hold the release build;
# tests/package) and the manual's links (text alone; tests/docs). Degree 10800 skips
# itself there, as its tables and their shadow memory would not fit.
begin_stage sanitizer
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRILL_SANITIZE=ON \
  -DQUENDRILL_TESTS=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

if [ -x ../shared/conformance/run ]; then
  begin_stage conformance
  ../shared/conformance/run build/quendrill
fi
# The parsers under libFuzzer for a short while each (clang only; fuzz/run.sh says when it
# is missing), one target a core. The seed and regression inputs also run above, as unit
# tests.
begin_stage fuzz
fuzz/run.sh 20
begin_stage ""
echo "all tests passed"
