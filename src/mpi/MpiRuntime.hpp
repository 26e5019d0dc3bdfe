// The runtime of quendrill-mpi: every process of an MPI job runs the same command with the
// same options, and this runtime gives each its part.
//   grid     the rows are dealt to the processes in balanced blocks of whole builds (rows
//            that share a Legendre pass; GridShare), each computes its block with its threads and
//            writes it into the one netCDF-4 file they create together (parallel netCDF
//            through HDF5's MPI-IO); the value ranges are reduced over all processes.
//   compute  process 0 reads the points in batches, splits each batch among the processes,
//            computes its own share, collects the others' and writes the results in input
//            order (PointDistribution).
// Every process reads the model itself. A process that fails tells why and ends the whole
// job (MPI_Abort) with the command's exit status; the temporary file of an unfinished grid
// is removed first.
#pragma once

#include <mpi.h>

#include <string>

#include "cli/CommandRuntime.hpp"

namespace quendrill {

// Set only by tests: "grid:R" makes process R fail as it computes its first rows,
// "compute:R" as it computes its first points.
inline constexpr const char* test_fault_variable = "QUENDRILL_TEST_FAULT";

// The netCDF file of a grid shared by the processes of a communicator.
class ParallelNetcdf final : public NetcdfSharing {
 public:
  explicit ParallelNetcdf(MPI_Comm comm);
  bool leads() const override;
  std::string share_name(const std::string& name) override;
  int create(const std::string& name, int mode, int* ncid) override;
  void combine_ranges(std::span<double> lo, std::span<double> hi) override;
  // The temporary file's name once shared, else "".
  const std::string& name() const { return name_; }

 private:
  MPI_Comm comm_;
  int rank_ = 0;
  std::string name_;
};

class MpiRuntime final : public CommandRuntime {
 public:
  // Reads test_fault_variable.
  explicit MpiRuntime(MPI_Comm comm);

  int rank() const { return rank_; }
  int size() const { return size_; }

  bool leads() const override { return rank_ == 0; }
  // Tells the failure on standard error (the leader; another process after waiting a
  // moment for the leader to end the job, as a failure every process meets is the
  // leader's to tell), removes the grid's temporary file and ends the job: MPI_Abort with
  // `status`. Does not return.
  void report_failure(const std::string& message, const std::string& usage, int status) override;
  void check_grid_outputs(const std::string& format, bool map, bool deflate) const override;
  NetcdfSharing* netcdf_sharing() override { return &netcdf_; }
  void compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                    std::span<GridSink* const> sinks, int threads,
                    const std::function<void(int)>& rows_done) override;
  std::size_t batch_points(std::size_t one_process) const override;
  std::unique_ptr<PointEngine> share_points(std::unique_ptr<PointEngine> engine,
                                            const ReducedModel& model, bool stateful) override;
  void serve_points(PointEngine& engine) override;

 private:
  // Whether a test asked this process to fail at `stage` ("grid", "compute").
  bool fails_at(const char* stage) const;

  MPI_Comm comm_;
  int rank_ = 0;
  int size_ = 1;
  ParallelNetcdf netcdf_;
  std::string fault_stage_;
};

}  // namespace quendrill
