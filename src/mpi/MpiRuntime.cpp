#include "mpi/MpiRuntime.hpp"

// The parallel netCDF library's own headers, first on the include path (src/mpi/CMakeLists.txt).
#include <netcdf.h>
#include <netcdf_meta.h>
#include <netcdf_par.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/Errors.hpp"
#include "mpi/PointDistribution.hpp"

#if !NC_HAS_PARALLEL4
#error "quendrill-mpi needs the netCDF headers of the parallel library (netcdf/mpi/include)"
#endif

namespace quendrill {

namespace {

std::runtime_error injected_fault() {
  return std::runtime_error(std::string("fault injected for a test (") + test_fault_variable + ")");
}

// The rows of a grid, failing at the first build: a process that cannot compute.
class FailingKernel final : public RowKernel {
 public:
  explicit FailingKernel(const RowKernel& kernel) : kernel_(kernel) {}
  int max_order() const override { return kernel_.max_order(); }
  int rows_per_build() const override { return kernel_.rows_per_build(); }
  void build(std::span<const double>, std::span<FourierRow>) const override {
    throw injected_fault();
  }
  std::span<const Element> elements() const override { return kernel_.elements(); }
  void values(const FourierRow& row, std::span<const double> S, int nx,
              std::span<double> values) const override {
    kernel_.values(row, S, nx, values);
  }

 private:
  const RowKernel& kernel_;
};

// Writes all of `text` to standard error, past the stream the process may have muted.
void tell(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ParallelNetcdf::ParallelNetcdf(MPI_Comm comm) : comm_(comm) { MPI_Comm_rank(comm_, &rank_); }

bool ParallelNetcdf::leads() const { return rank_ == 0; }

std::string ParallelNetcdf::share_name(const std::string& name) {
  long length = static_cast<long>(name.size());
  MPI_Bcast(&length, 1, MPI_LONG, 0, comm_);
  std::string shared = rank_ == 0 ? name : std::string(static_cast<std::size_t>(length), '\0');
  MPI_Bcast(shared.data(), static_cast<int>(length), MPI_CHAR, 0, comm_);
  name_ = shared;
  return shared;
}

int ParallelNetcdf::create(const std::string& name, int mode, int* ncid) {
  return nc_create_par(name.c_str(), mode, comm_, MPI_INFO_NULL, ncid);
}

void ParallelNetcdf::combine_ranges(std::span<double> lo, std::span<double> hi) {
  MPI_Allreduce(MPI_IN_PLACE, lo.data(), static_cast<int>(lo.size()), MPI_DOUBLE, MPI_MIN, comm_);
  MPI_Allreduce(MPI_IN_PLACE, hi.data(), static_cast<int>(hi.size()), MPI_DOUBLE, MPI_MAX, comm_);
}

MpiRuntime::MpiRuntime(MPI_Comm comm) : comm_(comm), netcdf_(comm) {
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &size_);
  if (const char* fault = std::getenv(test_fault_variable)) {
    const std::string text = fault;
    const auto colon = text.find(':');
    if (colon != std::string::npos && text.substr(colon + 1) == std::to_string(rank_))
      fault_stage_ = text.substr(0, colon);
  }
}

bool MpiRuntime::fails_at(const char* stage) const { return fault_stage_ == stage; }

void MpiRuntime::report_failure(const std::string& message, const std::string& usage, int status) {
  std::string text = "quendrill: ";
  if (rank_ != 0) {
    // A failure every process meets (a usage error, a model that cannot be read) is the
    // leader's to tell, and the leader then ends the job: wait for that a moment.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    text += "process " + std::to_string(rank_) + " of " + std::to_string(size_) + ": ";
  }
  text += message + "\n";
  if (!usage.empty()) text += usage + "\n";
  tell(text);
  // The grid's temporary file, when the processes share one (the leader's own is already
  // gone with its writer).
  if (!netcdf_.name().empty()) ::unlink(netcdf_.name().c_str());
  MPI_Abort(comm_, status);
  std::_Exit(status);
}

void MpiRuntime::check_grid_outputs(const std::string& format, bool map, bool deflate) const {
  if (format != "nc")
    throw UsageError(
        "quendrill-mpi writes grids as netCDF files (-o NAME.nc); xyz text is "
        "written by quendrill");
  if (map) throw UsageError("quendrill-mpi draws no maps (--png, --pdf); quendrill does");
  if (deflate)
    throw UsageError(
        "quendrill-mpi writes netCDF without compression; --deflate is "
        "quendrill's");
}

void MpiRuntime::compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                              std::span<GridSink* const> sinks, int threads,
                              const std::function<void(int)>& rows_done) {
  const GridShare share{rank_, size_};
  if (fails_at("grid")) {
    const FailingKernel failing(kernel);
    quendrill::compute_grid(grid, failing, sinks, threads, rows_done, share);
  } else {
    quendrill::compute_grid(grid, kernel, sinks, threads, rows_done, share);
  }
}

std::size_t MpiRuntime::batch_points(std::size_t one_process) const {
  // A share per process, but not more than 65536 points a batch on the leader, which holds
  // a few batches at once.
  const std::size_t all = one_process * static_cast<std::size_t>(size_);
  return std::min(all, std::max<std::size_t>(one_process, 65536));
}

std::unique_ptr<PointEngine> MpiRuntime::share_points(std::unique_ptr<PointEngine> engine,
                                                      const ReducedModel& model, bool stateful) {
  std::function<void()> before;
  if (fails_at("compute")) before = [] { throw injected_fault(); };
  return std::make_unique<PointsShared>(comm_, std::move(engine), model.ellipsoid, stateful,
                                        std::move(before));
}

void MpiRuntime::serve_points(PointEngine& engine) {
  std::function<void()> before;
  if (fails_at("compute")) before = [] { throw injected_fault(); };
  serve_shares(comm_, engine, before);
}

}  // namespace quendrill
