#include "grid/GridModelKernel.hpp"

#include <array>
#include <vector>

#include "engine/FourierRow.hpp"
#include "engine/StableLegendre.hpp"

namespace quendrill {

namespace {

// Rows of a reduced model at one height by the high-degree engine's row builder.
class ModelRowKernel final : public RowKernel {
 public:
  ModelRowKernel(const ReducedModel& model, double H) : builder_(model), H_(H) {}
  int max_order() const override { return builder_.max_degree(); }
  int rows_per_build() const override { return legendre_lanes; }
  void build(std::span<const double> B_deg, std::span<FourierRow> rows) const override {
    const std::vector<double> H(B_deg.size(), H_);
    builder_.build(B_deg, H, rows);
  }
  void elements(const FourierRow& row, std::span<const double> S, int nx,
                std::span<double> values) const override {
    std::array<double, row_series> s{};
    GvmVector GVM{};
    for (int i = 0; i < nx; ++i) {
      for (int j = 0; j < row_series; ++j) s[j] = S[static_cast<std::size_t>(j) * nx + i];
      row_elements(row, s, GVM);
      for (int e = 1; e <= 9; ++e) values[static_cast<std::size_t>(e - 1) * nx + i] = GVM[e];
    }
  }

 private:
  FourierRowBuilder builder_;
  double H_;
};

}  // namespace

std::unique_ptr<RowKernel> make_model_row_kernel(const ReducedModel& model, double H) {
  return std::make_unique<ModelRowKernel>(model, H);
}

}  // namespace quendrill
