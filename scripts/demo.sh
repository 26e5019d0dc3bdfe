#!/usr/bin/env bash
# Builds quendrill, writes a small SYNTHETIC model (degree 36, Earth-like sizes, not a real
# Earth model) and six points into demo/, and runs the console dialogue on them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
mkdir -p demo
cd demo
awk 'BEGIN {
  print "3.986004415 6378136.3 SYNTHETIC demo model (not a real Earth model): GM/1e14 a"
  for (n = 2; n <= 36; n++)
    for (m = 0; m <= n; m++) {
      c = 1e-5 / (n * n) * sin(1 + 3 * n + 7 * m)
      s = (m == 0) ? 0 : 1e-5 / (n * n) * cos(2 + 5 * n - 3 * m)
      if (n == 2 && m == 0) c = -4.84165e-4
      printf "%d %d %.12e %.12e\n", n, m, c, s
    }
}' > synthetic-model.txt
cat > points.txt <<'PTS'
name longitude latitude height (SYNTHETIC demo points)
BJ01 116.39 39.91 43.5
SH01 121.47 31.23 4.0
P1 116 40 0
P2 117 40 0
N1 15 78.2 30
S1 -70.5 -33.4 520
PTS
printf 'synthetic-model.txt\npoints.txt\n0\n' | ../build/quendrill
echo
echo "== demo/output.txt (synthetic model: the numbers show the format, not the Earth) =="
cat output.txt
