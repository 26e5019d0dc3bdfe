// How the commands grid and compute share their work. The program quendrill runs each
// command in its one process (the default runtime); quendrill-mpi installs a runtime of
// its own (src/mpi) before the command line is parsed, and every process of its job then
// runs the same command with the same options while the runtime decides which part of the
// work, and which file, is the process's own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/ReducedModel.hpp"
#include "engine/PointEngine.hpp"
#include "grid/GridPipeline.hpp"
#include "grid/NetcdfGridWriter.hpp"

namespace quendrill {

class CommandRuntime {
 public:
  virtual ~CommandRuntime() = default;

  // Whether this process reads the points, writes their results and reports: the only
  // process, or the first of a job.
  virtual bool leads() const { return true; }
  // A command failed: `message`, and for a usage error the usage line (else ""), to be
  // told with exit status `status`. The default tells them on standard error; a runtime
  // that ends the process here does not return.
  virtual void report_failure(const std::string& message, const std::string& usage, int status);

  // grid: throws UsageError for an output (format "nc", "xyz" or "" for none; a map;
  // compressed netCDF) the runtime cannot make.
  virtual void check_grid_outputs(const std::string& format, bool map, bool deflate) const;
  // grid: how the processes share the netCDF file; nullptr when this process writes it alone.
  virtual NetcdfSharing* netcdf_sharing() { return nullptr; }
  // grid: computes the rows this process owns (default: every row) with `threads` threads,
  // writes them to the sinks and finishes them (compute_grid, with its `rows_done`).
  virtual void compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                            std::span<GridSink* const> sinks, int threads,
                            const std::function<void(int)>& rows_done = {});

  // compute: the number of points the leader reads per batch, for `one_process` points
  // per batch in one process.
  virtual std::size_t batch_points(std::size_t one_process) const { return one_process; }
  // compute, on the leader: the engine the batches go through; the default is `engine`.
  // `model` is the engine's model; `stateful` tells that results depend on the points
  // before (the exact engine's reuse of Legendre functions along a parallel).
  virtual std::unique_ptr<PointEngine> share_points(std::unique_ptr<PointEngine> engine,
                                                    const ReducedModel& model, bool stateful);
  // compute, on the other processes: computes with `engine` what the leader hands out,
  // until it has no more.
  virtual void serve_points(PointEngine& engine) { (void)engine; }
};

// The runtime of this process: the one installed, else the default.
CommandRuntime& command_runtime();
// Installs `runtime` (nullptr: the default again); it must outlive the commands.
void set_command_runtime(CommandRuntime* runtime);

}  // namespace quendrill
