#!/usr/bin/env bash
# Builds quendrill and runs it on what comes with it: EGM96 (data/egm96.gfc.gz) at the 24
# IGS stations of data/stations.txt, a few places typed on standard input, and a map of the
# Indian Ocean geoid low (demo/india.png).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUENDRILL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
mkdir -p demo

echo "== EGM96 at the IGS stations of data/stations.txt (height anomaly m, gravity anomaly and"
echo "   disturbance mGal, deflections arcsec, gradients E; quendrill elements names them)"
build/quendrill compute -p data/stations.txt

echo
echo "== Places typed on standard input, on the ellipsoid (no height column), as CSV"
build/quendrill compute --no-header --columns lat,lon,name --format csv -q <<'PTS'
# lat      lon       name
27.98817   86.92530  Mount_Everest
4.0        78.5      Indian_Ocean_geoid_low
19.8207   -155.4681  Mauna_Kea
-0.6       -90.5     Galapagos
PTS

echo
echo "== Height anomaly around India, 10' grid, drawn with GMT into demo/india.png"
build/quendrill grid -R60/100/-15/30 -I10m --map-element height_anomaly_ell \
  --elements height_anomaly_ell --png demo/india.png
