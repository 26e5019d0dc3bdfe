#!/bin/bash
# A global 1' grid of a degree-2190 model with quendrill-mpi under Slurm: 16 nodes, 4
# processes per node, 8 threads per process (nodes of 32 cores). Submit with
#   sbatch scripts/slurm-grid.sh MODEL.gfc OUTPUT.nc
# Every process reads the model (each needs it whole: the model, twice over for the row
# builder, plus a few rows), computes its block of rows with its threads and writes it into
# the one netCDF-4 file, which must lie on a file system all nodes share. At degree 21600
# a process needs about 11 GB: give each node fewer processes and more threads.
#SBATCH --job-name=quendrill-grid
#SBATCH --nodes=16
#SBATCH --ntasks-per-node=4
#SBATCH --cpus-per-task=8
#SBATCH --time=00:30:00
#SBATCH --output=%x-%j.log
set -euo pipefail
model=${1:?model file}
output=${2:?output .nc file}

# HDF5 locks the file it writes; parallel file systems without locks (some Lustre and NFS
# mounts) need this.
export HDF5_USE_FILE_LOCKING=FALSE

# srun starts the processes (Slurm with PMIx; `mpirun` of an OpenMPI built with Slurm
# support does the same). --threads 0 uses the cores Slurm gave each process.
srun --mpi=pmix --cpu-bind=cores \
  quendrill-mpi grid -m "$model" -Rg -I1m -o "$output" --threads 0 \
  --elements height_anomaly_ell,gravity_anomaly_sa,xi,eta
