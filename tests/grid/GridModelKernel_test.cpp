#include "grid/GridModelKernel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Coordinates.hpp"
#include "core/NormalGravity.hpp"
#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"
#include "grid/GridGeometry.hpp"
#include "support/MpfrSynthesis.hpp"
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
void PrintTo(const GridCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << " H=" << c.H;
}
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
void PrintTo(const MirrorCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel" : " gridline") << " H=" << c.H;
}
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

// Degree 10800: a model built in memory holding the synthetic field's coefficients of a few
// orders, from the zonal to the sectorial (the others zero, so that the multiple-precision
// reference sums only those orders; the engine sums them all). Memory: the model's C and S
// (0.93 GB) and the row builder's coefficients and recursion tables (0.93 GB each).
ReducedModel model_of_a_few_orders(int N, std::initializer_list<int> orders) {
  ReducedModel model;
  model.max_degree = N;
  model.ellipsoid = program_ellipsoid();
  model.C.assign(triangle_alloc(N), 0.0);
  model.S.assign(triangle_alloc(N), 0.0);
  std::uint64_t state = 11;
  auto uniform = [&state] {  // in [-1, 1)
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
  };
  for (const int m : orders)
    for (int n = std::max(m, 2); n <= N; ++n) {
      const double amplitude = 1.7320508075688772e-5 / (static_cast<double>(n) * n);  // Kaula
      model.C[cnm_index(n, m)] = amplitude * uniform();
      if (m > 0) model.S[cnm_index(n, m)] = amplitude * uniform();
    }
  return model;
}

// The fast engine at scattered points and the grid rows at degree 10800 against a 113-bit
// MPFR synthesis with other derivative formulas (testing_mpfr), from the equator, where
// the sectorial orders count, to 81 degrees, where they lie far below the smallest double.
// The rounding of the column recursion grows like n^2 (Holmes & Featherstone 2002, sec.
// 3): 1e-9 of the element's size (a few 1e-12 mGal here) allows n^2 eps with room. The
// grid rows equal the engine's values (1e-10 of the element's largest value, as above) and
// Laplace's equation holds along them (T_zz + T_xx + T_yy, 1e-9 of T_zz).
TEST(ModelRowKernel, AgreesWithAMultiplePrecisionSynthesisAtDegree10800) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "in the release tests: 3.7 GB (the model, two row builders, the tables)";
#endif
  constexpr int N = 10800;
  const ReducedModel model = model_of_a_few_orders(N, {0, 1, 2, 30, 1500, 6000, 10799, 10800});
  const auto nine = console_elements();
  // Grid rows: a 3 x 3 grid at 28 degrees (rows by the rotation in the longitude).
  const GridGeometry grid(parse_region("200/200.5/28/28.5"), parse_increment("0.25"), false);
  std::vector<Geodetic> points{{0.7, 11, 0}, {28.3, 200.5, 1500}, {-52.6, -33, 0}, {81.2, 77, 0}};
  const std::size_t scattered = points.size();
  for (int j = 0; j < grid.ny(); ++j)
    for (int i = 0; i < grid.nx(); ++i) points.push_back({grid.lat(j), grid.lon(i), 1500});
  std::vector<double> fast(points.size() * 9);
  // The engine is kept while the grid's kernel is made: they share the recursion tables.
  const auto engine = make_fast_engine(model, nine, 1);
  engine->compute(points, fast);

  const NormalGravityField normal(model.ellipsoid);
  std::vector<testing_mpfr::Point> at;
  for (std::size_t i = 0; i < scattered; ++i) {
    const Geodetic& p = points[i];
    const Geocentric g = to_geocentric(model.ellipsoid, Geodetic{p.lat_deg, 0, p.h_m});
    at.push_back({g.r_m, g.lat_deg, p.lon_deg, normal.at(p).gamma});
  }
  const auto ref = testing_mpfr::synthesis(model, at);
  for (std::size_t i = 0; i < scattered; ++i)
    for (int k = 0; k < 9; ++k) {
      const double size = k == 8 ? std::fabs(ref[i][5]) : std::fabs(ref[i][k]);
      EXPECT_NEAR(fast[i * 9 + k], ref[i][k], 1e-9 * size)
          << element_name(nine[k]) << " at B " << points[i].lat_deg;
    }

  struct Keep final : GridSink {
    std::map<int, std::vector<double>> rows;
    void write_row(int j, std::span<const double> v) override {
      rows[j].assign(v.begin(), v.end());
    }
    void finish() override {}
  } keep;
  GridSink* sinks[] = {&keep};
  compute_grid(grid, *make_model_row_kernel(model, 1500, nine), sinks, 2);
  ASSERT_EQ(keep.rows.size(), static_cast<std::size_t>(grid.ny()));
  for (int j = 0; j < grid.ny(); ++j)
    for (int i = 0; i < grid.nx(); ++i) {
      const std::size_t p = scattered + static_cast<std::size_t>(j) * grid.nx() + i;
      const std::vector<double>& row = keep.rows.at(j);
      for (int k = 0; k < 9; ++k) {
        const double value = row[static_cast<std::size_t>(k) * grid.nx() + i];
        const double size = std::fabs(fast[p * 9 + (k == 8 ? 5 : k)]);
        EXPECT_NEAR(value, fast[p * 9 + k], 1e-10 * size)
            << element_name(nine[k]) << " at " << grid.lon(i) << " " << grid.lat(j);
        if (k == 8) {
          EXPECT_NEAR(value, 0.0, 1e-9 * size);
        }
      }
    }
}

// The geoid lies on the ellipsoid: a kernel at another height does not make it.
TEST(ModelRowKernel, ElementsOnTheEllipsoidNeedHeightZero) {
  const ReducedModel model = make_synthetic_model(6);
  EXPECT_THROW(make_model_row_kernel(model, 10, std::vector<Element>{Element::geoid}, &model),
               std::logic_error);
}

}  // namespace
}  // namespace quendrill
