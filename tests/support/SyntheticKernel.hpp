// A row kernel for tests of the grid machinery without a model: the series of a parallel
// at latitude B are A_j[m] = cos(B + j + m)/(m+1), B_j[m] = sin(B - j + m)/(m+1) (degrees in
// the arguments), and element e of a node is S_(e-1 mod 8)(lambda) + e*B, so every value
// is known in closed form at every node.
#pragma once

#include <cmath>
#include <stdexcept>

#include "grid/GridPipeline.hpp"

namespace quendrill::testing {

class SyntheticKernel final : public RowKernel {
 public:
  explicit SyntheticKernel(int N, int group = 1, double fail_at_lat = 1000)
      : N_(N), group_(group), fail_at_lat_(fail_at_lat) {}
  int max_order() const override { return N_; }
  int rows_per_build() const override { return group_; }
  void build(std::span<const double> B_deg, std::span<FourierRow> rows) const override {
    if (B_deg.size() != rows.size() || static_cast<int>(rows.size()) > group_)
      throw std::logic_error("build: wrong number of rows");
    for (std::size_t k = 0; k < rows.size(); ++k) build_one(B_deg[k], rows[k]);
  }
  void build_one(double B_deg, FourierRow& row) const {
    if (B_deg == fail_at_lat_) throw std::runtime_error("kernel failed");
    row.N = N_;
    row.B_deg = B_deg;
    for (int j = 0; j < row_series; ++j) {
      row.A[j].resize(static_cast<std::size_t>(N_) + 1);
      row.B[j].resize(static_cast<std::size_t>(N_) + 1);
      for (int m = 0; m <= N_; ++m) {
        row.A[j][m] = std::cos((B_deg + j + m) * deg) / (m + 1);
        row.B[j][m] = std::sin((B_deg - j + m) * deg) / (m + 1);
      }
    }
  }
  // The console program's nine elements; element e is the e-th of them.
  std::span<const Element> elements() const override { return console_elements(); }
  void values(const FourierRow& row, std::span<const double> S, int nx,
              std::span<double> values) const override {
    for (int e = 1; e <= 9; ++e)
      for (int i = 0; i < nx; ++i)
        values[static_cast<std::size_t>(e - 1) * nx + i] =
            S[static_cast<std::size_t>((e - 1) % row_series) * nx + i] + e * row.B_deg;
  }
  // The value the pipeline should give, by direct summation.
  double expected(int e, double B_deg, double lambda_deg) const {
    const int j = (e - 1) % row_series;
    double s = 0;
    for (int m = 0; m <= N_; ++m)
      s += std::cos((B_deg + j + m) * deg) / (m + 1) * std::cos(m * lambda_deg * deg) +
           std::sin((B_deg - j + m) * deg) / (m + 1) * std::sin(m * lambda_deg * deg);
    return s + e * B_deg;
  }

 private:
  static constexpr double deg = 3.141592653589793 / 180;
  int N_;
  int group_;
  double fail_at_lat_;
};

}  // namespace quendrill::testing
