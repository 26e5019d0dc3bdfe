// Times global grids against the limit: one scalar synthesis of the same degree on the
// same grid by libsharp (Reinecke & Seljebotn 2013, A&A 554:A112), the fastest spherical
// harmonic transform packaged by Debian. Prints, for one element of each derivative order
// (the height anomaly: values; xi: first derivatives; T_xx: second derivatives) and for
// the nine elements, the computing time (no file), its ratio to libsharp's time and the
// target of that ratio; then the nine once more with the rows made north to south (no
// sharing of the Legendre pass between +phi and -phi) and into a netCDF file. A synthetic
// model with Kaula's spectrum stands in for a real one unless --model is given.
//   grid_synthesis [--degree N] [--increment 15m] [--threads T] [--model FILE]
//                  [--output FILE.nc] [--repeat K]
// libsharp runs with OpenMP: set OMP_NUM_THREADS to the same number of threads
// (bench/grid_bench.sh does).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/ModelOptions.hpp"
#include "cli/ReferenceOptions.hpp"
#include "grid/GridModelKernel.hpp"
#include "grid/GridPipeline.hpp"
#include "grid/NetcdfGridWriter.hpp"
#include "support/SyntheticModel.hpp"

extern "C" {
#include <libsharp/sharp.h>
#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>
}

namespace {

using namespace quendrill;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes the rows and keeps nothing but a checksum; in any order unless `ordered`.
class NullSink final : public GridSink {
 public:
  explicit NullSink(bool ordered = false) : ordered_(ordered) {}
  void write_row(int, std::span<const double> values) override { sum += values[0]; }
  bool any_row_order() const override { return !ordered_; }
  void finish() override {}
  double sum = 0;

 private:
  bool ordered_;
};

// The best of `repeat` computations of the grid of `elements`, no file.
double time_grid(const ReducedModel& model, const GridGeometry& grid,
                 std::span<const Element> elements, int threads, int repeat, bool ordered) {
  const auto kernel = make_model_row_kernel(model, 0.0, elements);
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    NullSink sink(ordered);
    GridSink* sinks[] = {&sink};
    const auto t0 = Clock::now();
    compute_grid(grid, *kernel, sinks, threads);
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

double max_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// One synthesis of a scalar field of degree N on the equiangular grid with poles
// (Clenshaw-Curtis rings), nrings x nphi; the best of `repeat` runs.
double time_libsharp(const ReducedModel& model, int nrings, int nphi, int repeat) {
  const int N = model.max_degree;
  sharp_alm_info* ainfo = nullptr;
  sharp_geom_info* ginfo = nullptr;
  sharp_make_triangular_alm_info(N, N, 1, &ainfo);
  sharp_make_cc_geom_info(nrings, nphi, 0.0, 1, nphi, &ginfo);
  std::vector<std::complex<double>> alm(static_cast<std::size_t>(N + 1) * (N + 2) / 2);
  std::size_t k = 0;
  for (int m = 0; m <= N; ++m)
    for (int n = m; n <= N; ++n, ++k)
      alm[k] = {model.C[cnm_index(n, m)], -model.S[cnm_index(n, m)]};
  std::vector<double> map(static_cast<std::size_t>(nrings) * nphi);
  void* alm_ptr = alm.data();
  void* map_ptr = map.data();
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = Clock::now();
    sharp_execute(SHARP_ALM2MAP, 0, &alm_ptr, &map_ptr, ginfo, ainfo, SHARP_DP, nullptr, nullptr);
    best = std::min(best, seconds_since(t0));
  }
  sharp_destroy_geom_info(ginfo);
  sharp_destroy_alm_info(ainfo);
  return best;
}

}  // namespace

// A model file of any format, to degree N.
ReducedModel load_model_file(const std::string& path, int N) {
  ModelOptionValues o;
  o.model = path;
  o.max_degree = N;
  return load_referenced_model(o, ReferenceOptionValues{}, {Element::height_anomaly_ell}, true)
      .model;
}

int main(int argc, char** argv) {
  int N = 360;
  std::string increment = "15m";
  int threads = 1;
  int repeat = 3;
  std::string model_path, output;
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string key = argv[a], value = argv[a + 1];
    if (key == "--degree") {
      N = std::atoi(value.c_str());
    } else if (key == "--increment") {
      increment = value;
    } else if (key == "--threads") {
      threads = std::atoi(value.c_str());
    } else if (key == "--model") {
      model_path = value;
    } else if (key == "--output") {
      output = value;
    } else if (key == "--repeat") {
      repeat = std::max(1, std::atoi(value.c_str()));
    } else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  const ReducedModel model =
      model_path.empty() ? make_synthetic_model(N) : load_model_file(model_path, N);
  N = model.max_degree;
  const GridGeometry grid(parse_region("g"), parse_increment(increment), false);
  std::printf("global grid -Rg -I%s: %d x %d nodes (lat x lon), degree %d, %d thread(s), %s\n",
              increment.c_str(), grid.ny(), grid.nx(), N, threads,
              model_path.empty() ? "synthetic Kaula model" : model_path.c_str());

  struct Set {
    const char* label;
    std::vector<Element> elements;
    double target;  // of our time / libsharp's
    double time = 0;
  };
  const auto nine = console_elements();
  std::vector<Set> sets{{"height_anomaly_ell (values)", {Element::height_anomaly_ell}, 2},
                        {"xi (first derivatives)", {Element::xi}, 2},
                        {"T_xx (second derivatives)", {Element::T_xx}, 2},
                        {"the nine elements", std::vector<Element>(nine.begin(), nine.end()), 4}};
  for (Set& set : sets) set.time = time_grid(model, grid, set.elements, threads, repeat, false);
  const double ordered =
      time_grid(model, grid, std::vector<Element>(nine.begin(), nine.end()), threads, repeat, true);
  double file_time = -1;
  if (!output.empty()) {
    const auto kernel = make_model_row_kernel(model, 0.0, console_elements());
    GridMetadata meta;
    meta.model = "synthetic";
    meta.max_degree = N;
    meta.ellipsoid = model.ellipsoid;
    const std::vector<Element> all(nine.begin(), nine.end());
    NetcdfGridWriter writer(output, grid, all, RowLayout{all, grid.nx()}, meta);
    GridSink* sinks[] = {&writer};
    const auto t0 = Clock::now();
    compute_grid(grid, *kernel, sinks, threads);
    file_time = seconds_since(t0);
  }
  const double ours_mb = max_rss_mb();
  const double sharp = time_libsharp(model, grid.ny(), grid.period(), repeat);
  std::printf("  libsharp, one scalar synthesis:      %8.3f s (best of %d, OMP_NUM_THREADS=%s)\n",
              sharp, repeat,
              std::getenv("OMP_NUM_THREADS") ? std::getenv("OMP_NUM_THREADS") : "unset");
  std::printf("  computing only (no file), best of %d     time      / libsharp   target\n", repeat);
  for (const Set& set : sets)
    std::printf("  %-36s %8.3f s %8.2f x   <= %.0f x\n", set.label, set.time, set.time / sharp,
                set.target);
  std::printf("  the nine, rows north to south        %8.3f s %8.2f x   (no mirrored rows)\n",
              ordered, ordered / sharp);
  if (file_time >= 0) std::printf("  the nine into %s: %8.3f s\n", output.c_str(), file_time);
  std::printf("  peak resident memory, ours:          %8.1f MB\n", ours_mb);
  return 0;
}
