#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
packages=(cmake g++ libbenchmark-dev libcairo2-dev libcli11-dev libfftw3-dev libgmock-dev libgtest-dev libmpfr-dev libnetcdf-dev libsharp-dev make netcdf-bin pkg-config zlib1g-dev)
# The Python module, for Debian's /usr/bin/python3 (matplotlib for examples/).
packages+=(pybind11-dev python3-dev python3-matplotlib python3-numpy python3-pybind11 python3-pytest
  python3-xarray)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
