#!/usr/bin/env bash
# Builds quendrill (installing missing packages), installs its Python module into the user
# site-packages of /usr/bin/python3 and starts the program with the given arguments;
# without arguments it opens the console dialogue.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=OFF \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
cmake --install build --component python >/dev/null
exec build/quendrill "$@"
