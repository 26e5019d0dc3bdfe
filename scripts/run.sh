#!/usr/bin/env bash
# Builds quendrill (installing missing packages) and starts it with the given arguments;
# without arguments it opens the console dialogue.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
exec build/quendrill "$@"
