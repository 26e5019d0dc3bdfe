#include "grid/GridModelKernel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"
#include "grid/GridGeometry.hpp"
#include "support/SyntheticModel.hpp"

namespace quendrill {
namespace {

// Every element of the table, errors included, on grids (global rows by FFT, regional by
// the rotation) equals the fast engine's value at each node (the same series summed in
// another order: 1e-10 of the element's largest value on the grid). The model carries a
// zero-degree term, W0 - U0, the mean tide's direct term and sigmas; the topography of the
// geoid is of another degree than the model (orders up to 2N for the errors, N_topo).
struct GridCase {
  const char *R, *I;
  double H;
};
class EveryElementOnGrids : public ::testing::TestWithParam<GridCase> {};

TEST_P(EveryElementOnGrids, EqualsThePointValues) {
  const auto [R, I, H] = GetParam();
  ReducedModel model = make_synthetic_model(24, 3);
  model.ellipsoid = grs80_ellipsoid();
  model.degree0 = 2e-9;
  model.zero_degree = true;
  model.dW = 1.5;
  model.tide_direct = true;
  model.sigma_C.assign(model.C.size(), 0.0);
  model.sigma_S.assign(model.S.size(), 0.0);
  for (int n = 2; n <= model.max_degree; ++n)
    for (int m = 0; m <= n; ++m) {
      model.sigma_C[cnm_index(n, m)] = 1e-9 / n;
      if (m > 0) model.sigma_S[cnm_index(n, m)] = 2e-9 / (n + m);
    }
  ReducedModel topo = make_synthetic_model(31, 9);
  for (double& c : topo.C) c *= 2e8;  // heights of some hundred metres
  for (double& s : topo.S) s *= 2e8;
  topo.C[0] = 300;
  std::vector<Element> elements;
  for (const ElementInfo& e : element_table())
    if (H == 0 || !(e.needs & on_ellipsoid)) elements.push_back(e.id);

  const GridGeometry grid(parse_region(R), parse_increment(I), false);
  struct Keep final : GridSink {
    std::vector<std::pair<int, std::vector<double>>> rows;
    void write_row(int j, std::span<const double> v) override {
      rows.emplace_back(j, std::vector<double>(v.begin(), v.end()));
    }
    void finish() override {}
  } keep;
  GridSink* sinks[] = {&keep};
  compute_grid(grid, *make_model_row_kernel(model, H, elements, &topo), sinks, 2);

  ASSERT_EQ(keep.rows.size(), static_cast<std::size_t>(grid.ny()));
  ASSERT_GT(elements.size(), 45u);
  std::vector<Geodetic> nodes;
  for (const auto& [j, values] : keep.rows)
    for (int i = 0; i < grid.nx(); ++i) nodes.push_back({grid.lat(j), grid.lon(i), H});
  const std::size_t K = elements.size();
  std::vector<double> expected(nodes.size() * K);
  make_fast_engine(model, elements, 1, &topo)->compute(nodes, expected);
  std::vector<double> scale(K, 0.0);
  for (std::size_t p = 0; p < nodes.size(); ++p)
    for (std::size_t k = 0; k < K; ++k)
      scale[k] = std::max(scale[k], std::fabs(expected[p * K + k]));
  // The trace is zero but for rounding: compared to the radial gradient's size.
  const auto zz = std::find(elements.begin(), elements.end(), Element::T_zz) - elements.begin();
  std::size_t p = 0;
  for (const auto& [j, values] : keep.rows)
    for (int i = 0; i < grid.nx(); ++i, ++p)
      for (std::size_t k = 0; k < K; ++k) {
        const double size = elements[k] == Element::laplace_sum ? scale[zz] : scale[k];
        const double tolerance = 1e-10 * size;
        ASSERT_NEAR(values[k * grid.nx() + i], expected[p * K + k], tolerance)
            << element_name(elements[k]) << " at " << grid.lon(i) << " " << grid.lat(j);
      }
}

INSTANTIATE_TEST_SUITE_P(Grids, EveryElementOnGrids,
                         ::testing::Values(GridCase{"g", "15", 0}, GridCase{"g", "20", 2500},
                                           GridCase{"-20/35/40/90", "5/10", 0},
                                           GridCase{"100/130/-90/-60", "7.5", 800}));

// Rows south of the equator made in the Legendre pass of their northern images (grids
// symmetric about the equator, written to a destination that takes any row order) have
// the bits of rows made in order, north to south: every element of the table, with the
// poles and the equator (gridline registration), without them (pixel), at a height.
struct MirrorCase {
  const char *R, *I;
  bool pixel;
  double H;
};
class MirroredRows : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(MirroredRows, HaveTheBitsOfRowsMadeInOrder) {
  const auto [R, I, pixel, H] = GetParam();
  ReducedModel model = make_synthetic_model(30, 4);
  model.degree0 = -3e-9;
  model.zero_degree = true;
  model.tide_direct = true;
  model.sigma_C.assign(model.C.size(), 1e-10);
  model.sigma_S.assign(model.S.size(), 2e-10);
  const ReducedModel topo = make_synthetic_model(12, 2);
  std::vector<Element> elements;
  for (const ElementInfo& e : element_table())
    if (H == 0 || !(e.needs & on_ellipsoid)) elements.push_back(e.id);
  const GridGeometry grid(parse_region(R), parse_increment(I), pixel);
  struct Keep final : GridSink {
    explicit Keep(bool any) : any(any) {}
    bool any;
    std::vector<int> order;
    std::map<int, std::vector<double>> rows;
    void write_row(int j, std::span<const double> v) override {
      order.push_back(j);
      rows[j].assign(v.begin(), v.end());
    }
    bool any_row_order() const override { return any; }
    void finish() override {}
  } in_order(false), any_order(true);
  const auto kernel = make_model_row_kernel(model, H, elements, &topo);
  for (Keep* sink : {&in_order, &any_order}) {
    GridSink* sinks[] = {sink};
    compute_grid(grid, *kernel, sinks, 2);
    ASSERT_EQ(sink->order.size(), static_cast<std::size_t>(grid.ny()));
    ASSERT_EQ(sink->rows.size(), static_cast<std::size_t>(grid.ny()));  // each row once
  }
  // The mirrors were used: a southern row came before a northern one.
  EXPECT_FALSE(std::is_sorted(any_order.order.rbegin(), any_order.order.rend()));
  for (const auto& [j, values] : in_order.rows) {
    const std::vector<double>& mirrored = any_order.rows.at(j);
    for (std::size_t k = 0; k < values.size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(mirrored[k]), std::bit_cast<std::uint64_t>(values[k]))
          << element_name(elements[k / grid.nx()]) << " row " << j << " node " << k % grid.nx();
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, MirroredRows,
                         ::testing::Values(MirrorCase{"g", "15", false, 0},
                                           MirrorCase{"g", "20", true, 0},
                                           MirrorCase{"-20/35/-40/40", "5/10", false, 2500}));

// The geoid lies on the ellipsoid: a kernel at another height does not make it.
TEST(ModelRowKernel, ElementsOnTheEllipsoidNeedHeightZero) {
  const ReducedModel model = make_synthetic_model(6);
  EXPECT_THROW(make_model_row_kernel(model, 10, std::vector<Element>{Element::geoid}, &model),
               std::logic_error);
}

}  // namespace
}  // namespace quendrill
