#include "grid/GridModelKernel.hpp"

#include <array>
#include <stdexcept>
#include <vector>

#include "engine/FourierRow.hpp"

namespace quendrill {

namespace {

// Rows of a reduced model at one height by the high-degree engine's row builder.
class ModelRowKernel final : public RowKernel {
 public:
  ModelRowKernel(const ReducedModel& model, double H, std::span<const Element> elements,
                 const ReducedModel* topography)
      : builder_(model, row_request(elements), topography),
        H_(H),
        elements_(elements.begin(), elements.end()),
        series_(series_of(elements)) {
    if (H != 0 && (needs_of(elements) & on_ellipsoid))
      throw std::logic_error("rows of elements on the ellipsoid lie at height 0");
  }
  std::span<const Element> elements() const override { return elements_; }
  int max_order() const override { return builder_.max_order(); }
  int rows_per_build() const override { return rows_per_pass; }
  void build(std::span<const double> B_deg, std::span<FourierRow> rows) const override {
    const std::vector<double> H(B_deg.size(), H_);
    builder_.build(B_deg, H, rows);
  }
  bool builds_mirrors() const override { return true; }
  void build_mirrored(std::span<const double> B_deg, std::span<FourierRow> rows,
                      std::span<FourierRow> mirrors) const override {
    const std::vector<double> H(B_deg.size(), H_);
    builder_.build(B_deg, H, rows, mirrors);
  }
  SeriesMask series() const override { return series_; }
  void values(const FourierRow& row, std::span<const double> S, int nx,
              std::span<double> values) const override {
    // The series lie in their slots, as the element formulas read them.
    const FieldAtPoint field = row_field(row);
    const auto n = static_cast<std::size_t>(nx);
    for (std::size_t k = 0; k < elements_.size(); ++k)
      element_info(elements_[k]).row_formula(field, S.data(), n, n, values.data() + k * n);
  }

 private:
  FourierRowBuilder builder_;
  double H_;
  std::vector<Element> elements_;
  SeriesMask series_;  // what the element formulas read
};

}  // namespace

std::unique_ptr<RowKernel> make_model_row_kernel(const ReducedModel& model, double H,
                                                 std::span<const Element> elements,
                                                 const ReducedModel* topography) {
  return std::make_unique<ModelRowKernel>(model, H, elements, topography);
}

}  // namespace quendrill
