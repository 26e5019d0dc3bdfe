#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
# Maps: libgmt-dev (GMT's C API), gmt-common (its colour maps and fonts, which libgmt6 does
# not pull in), gmt-gshhg-low (coastlines), ghostscript (PNG and PDF); libpng-dev reads the
# maps back in the tests. libgeographiclib-dev and python3: the comparison in tests/peers.
packages=(clang cmake g++ gdal-bin ghostscript gmt-common gmt-gshhg-low libbenchmark-dev libclang-rt-14-dev libcli11-dev libdeflate-dev libfast-float-dev libfftw3-dev libgeographiclib-dev libgmock-dev libgmt-dev libgtest-dev libmpfr-dev libnetcdf-dev libpng-dev libsharp-dev make netcdf-bin pkg-config python3 zlib1g-dev)
# quendrill-mpi: OpenMPI and parallel netCDF-4 (HDF5 with MPI-IO).
packages+=(libhdf5-openmpi-dev libnetcdf-mpi-dev libopenmpi-dev openmpi-bin)
# The Python module, for Debian's /usr/bin/python3 (matplotlib for examples/).
packages+=(pybind11-dev python3-dev python3-matplotlib python3-numpy python3-pybind11 python3-pytest
  python3-xarray)
# Man pages: groff renders them as man does (with every warning in the tests), mandoc checks
# their man language.
packages+=(groff-base gzip mandoc)
# Debian packages (cpack -G DEB): dpkg-shlibdeps computes their dependencies.
packages+=(dpkg-dev)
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
