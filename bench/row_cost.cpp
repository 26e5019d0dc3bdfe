// What one row of a global grid costs at high degree, the figures the table for
// quendrill-mpi in docs/clusters.md extrapolates from: the Legendre pass (lumped
// coefficients of a parallel, per row when rows_per_build() rows share it), the synthesis
// along the row (FFT) and the elements at its nodes, for global 1' and 30" grids, and the
// memory the model takes in the process. The model is made in memory: the synthetic field
// of the tests (tests/support/SyntheticModel.hpp) in triangles of the model's own size.
//   row_cost [N ...]   (default 2190 5540 10800 21600)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/Elements.hpp"
#include "core/Ellipsoid.hpp"
#include "core/NormalGravity.hpp"
#include "core/Triangle.hpp"
#include "grid/GridModelKernel.hpp"
#include "grid/RowSynthesis.hpp"
#include "support/SyntheticModel.hpp"

namespace {

using namespace quendrill;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Resident memory of this process (VmRSS), MB.
double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kb;
      break;
    }
  }
  return kb / 1024;
}

ReducedModel kaula_model(int N) {
  ReducedModel model;
  model.max_degree = N;
  model.ellipsoid = program_ellipsoid();
  const std::size_t size = cnm_index(N, N) + 1;
  model.C.assign(size, 0.0);
  model.S.assign(size, 0.0);
  testing::for_each_synthetic_coefficient(N, 1, [&model](int n, int m, double C, double S) {
    model.C[cnm_index(n, m)] = C;
    model.S[cnm_index(n, m)] = S;
  });
  return model;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> degrees;
  for (int i = 1; i < argc; ++i) degrees.push_back(std::atoi(argv[i]));
  if (degrees.empty()) degrees = {2190, 5540, 10800, 21600};
  const auto elements = console_elements();
  std::printf("%7s %10s %12s %14s %12s %12s %12s %12s\n", "degree", "model MB", "kernel MB",
              "pass ms/row", "rows/pass", "1' fft ms", "30\" fft ms", "30\" val ms");
  for (const int N : degrees) {
    const double before = resident_mb();
    double kernel_mb = 0, model_mb = 0;
    std::unique_ptr<RowKernel> kernel;
    {
      const ReducedModel model = kaula_model(N);
      model_mb = resident_mb() - before;
      kernel = make_model_row_kernel(model, 0.0, elements);
      kernel_mb = resident_mb() - before - model_mb;
    }
    const int group = std::max(1, kernel->rows_per_build());
    std::vector<FourierRow> rows(static_cast<std::size_t>(group));
    // Rows spread over latitudes: near the equator, at mid latitudes, near a pole; the
    // least time of each, repeated for 2 s (the machine is shared).
    const double lats[] = {1.25, 47.5, 88.75};
    double pass = 0;
    for (const double B : lats) {
      std::vector<double> lat(static_cast<std::size_t>(group));
      for (int k = 0; k < group; ++k) lat[k] = B - k * 1.0 / 60;
      double best = 1e300, spent = 0;
      for (int r = 0; r < 20 && (r < 2 || spent < 2.0); ++r) {
        const auto t0 = Clock::now();
        kernel->build(lat, rows);
        best = std::min(best, seconds_since(t0));
        spent += seconds_since(t0);
      }
      pass += best;
    }
    const int passes = 3;
    const double pass_per_row = pass / passes / group;
    double fft_ms[2] = {0, 0}, values_ms = 0;
    const char* increments[2] = {"1m", "30s"};
    for (int g = 0; g < 2; ++g) {
      const GridGeometry grid(parse_region("g"), parse_increment(increments[g]), false);
      const RowSynthesis synthesis(grid, kernel->max_order());
      auto workspace = synthesis.make_workspace();
      const int nx = grid.nx();
      std::vector<double> S(static_cast<std::size_t>(row_series) * nx);
      std::vector<double> values(elements.size() * static_cast<std::size_t>(nx));
      // After a first call (pages, plans), the least of five.
      synthesis.evaluate(rows[0], *workspace, S);
      kernel->values(rows[0], S, nx, values);
      fft_ms[g] = values_ms = 1e300;
      for (int r = 0; r < 5; ++r) {
        auto t0 = Clock::now();
        synthesis.evaluate(rows[r % group], *workspace, S);
        fft_ms[g] = std::min(fft_ms[g], seconds_since(t0) * 1e3);
        t0 = Clock::now();
        if (g == 1) kernel->values(rows[r % group], S, nx, values);
        values_ms = std::min(values_ms, seconds_since(t0) * 1e3);
      }
    }
    std::printf("%7d %10.0f %12.0f %14.2f %12d %12.2f %12.2f %12.2f\n", N, model_mb, kernel_mb,
                pass_per_row * 1e3, group, fft_ms[0], fft_ms[1], values_ms);
    std::fflush(stdout);
  }
  return 0;
}
