#!/usr/bin/env bash
# Builds everything (installing missing packages) and runs every test: the unit tests of
# the release build with the Python module's pytest tests (for /usr/bin/python3; the
# module is then installed into that interpreter's user site-packages), the man pages
# rendered and checked, the README's examples, and the Debian packages built by cpack,
# unpacked with dpkg -x and run (the test labelled slow); then the same unit tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then 20 s of libFuzzer on each
# fuzz target. Where the shared conformance kit lies beside the clone
# (../shared/conformance), it runs too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python3 scripts/check_layers.py
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=ON \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake --install build --component python >/dev/null
(cd / && /usr/bin/python3 -c "import quendrill") || { echo "the installed module does not import"; exit 1; }

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRILL_SANITIZE=ON \
  -DQUENDRILL_TESTS=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

if [ -x ../shared/conformance/run ]; then
  ../shared/conformance/run build/quendrill
fi
# The parsers under libFuzzer for a short while each (clang only; fuzz/run.sh says when it
# is missing). The seed and regression inputs also run above, as unit tests.
fuzz/run.sh 20
echo "all tests passed"
