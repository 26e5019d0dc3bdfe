#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/NormalGravity.hpp"
#include "engine/PointEngine.hpp"
#include "support/MpfrSynthesis.hpp"
#include "support/SyntheticModel.hpp"

namespace quendrill {
namespace {

// Scattered points: latitudes over the whole globe and both poles, longitudes and heights
// from below the sea to a low orbit, no two on one parallel, so that every point has its
// own Legendre functions in both engines. (Not within a few metres of a pole: there the
// exact engine's u = sqrt(1 - t^2) has lost its digits.)
std::vector<Geodetic> scattered_points(int count) {
  std::vector<Geodetic> points;
  std::uint64_t state = 7;
  auto uniform = [&state] {  // in [0, 1)
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int i = 0; i < count; ++i) {
    const double B = std::asin(2 * uniform() - 1) / RAD;
    const double L = 720 * uniform() - 180;
    const double H = i % 10 == 9 ? 250000 * uniform() : 9000 * uniform() - 500;
    points.push_back(Geodetic{B, L, H});
  }
  points.push_back(Geodetic{90, 30, 0});
  points.push_back(Geodetic{-90, 200, 1000});
  points.push_back(Geodetic{0, 0, 0});
  return points;
}

// The console program's nine elements at the points, nine values per point.
using Nine = std::array<double, 9>;
std::vector<Nine> compute(PointEngine& engine, const std::vector<Geodetic>& points) {
  std::vector<double> values(points.size() * 9);
  engine.compute(points, values);
  std::vector<Nine> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    std::copy_n(values.begin() + 9 * i, 9, out[i].begin());
  return out;
}

std::unique_ptr<PointEngine> exact(const ReducedModel& model) {
  return make_exact_engine(model, console_elements());
}
std::unique_ptr<PointEngine> fast(const ReducedModel& model, int threads = 1) {
  return make_fast_engine(model, console_elements(), threads);
}

// Largest differences allowed between the engines, per element: 1e-8 m, 1e-6 mGal,
// 1e-7 arc seconds, 1e-6 E (a thousand times below the best gravimeters and gradiometers).
constexpr double agreement[9] = {1e-8, 1e-6, 1e-6, 1e-7, 1e-7, 1e-6, 1e-6, 1e-6, 1e-6};

// Reference: the exact engine (Belikov's recursion, a different algorithm) at degree 360.
TEST(FastEngine, AgreesWithTheExactEngineAtDegree360) {
  const ReducedModel model = make_synthetic_model(360);
  const std::vector<Geodetic> points = scattered_points(60);
  const auto exact_values = compute(*exact(model), points);
  const auto fast_values = compute(*fast(model), points);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(fast_values[i][k], exact_values[i][k], agreement[k])
          << "element " << k << " at B " << points[i].lat_deg << " L " << points[i].lon_deg << " H "
          << points[i].h_m;
    }
}

// Points of a degree-2190 model from the equator to the pole, also where the sectorial
// functions lie thousands of orders of magnitude below the smallest double.
const std::vector<Geodetic> high_degree_points{
    {0, 11, 0},        {23.5, 40, 500},  {-67.25, 200, 1000}, {75, -3, 0},     {89, 123, 0},
    {-89.9, 77, 3000}, {89.999, 300, 0}, {90, 15, 0},         {-90, -100, 100}};

const ReducedModel& model_2190() {
  static const ReducedModel model = make_synthetic_model(2190);
  return model;
}

// Laplace's equation, T_zz + T_xx + T_yy = 0: the three gradients come from different
// series (radial, colatitude, longitude), so their sum checks them against one another. It
// holds to 1e-6 E, the agreement asked of the engines, with gradients of up to 3e4 E here;
// at the poles T_yy is defined by it.
TEST(FastEngine, LaplacesEquationHoldsAtDegree2190) {
  const auto values = compute(*fast(model_2190(), 0), high_degree_points);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double scale =
        std::fabs(values[i][5]) + std::fabs(values[i][6]) + std::fabs(values[i][7]);
    EXPECT_GT(scale, 10.0) << "at B " << high_degree_points[i].lat_deg;
    EXPECT_NEAR(values[i][8], 0.0, agreement[8]) << "at B " << high_degree_points[i].lat_deg;
  }
}

// Reference: the series summed in multiple precision (MPFR) with other derivative formulas
// (dPbar from Pbar(n) and Pbar(n-1) over u, d2Pbar from Legendre's equation), at a point
// where the extended exponents start at order 350 and at one 11 km from the south pole.
// Rounding in the column recursion grows like n^2 towards the poles (a few 1e-11 of the
// element there); the engine stays within the agreement asked of it at degree 360.
TEST(FastEngine, AgreesWithAMultiplePrecisionSynthesisAtDegree2190) {
  const ReducedModel& model = model_2190();
  const std::vector<Geodetic> points{high_degree_points[2], high_degree_points[5]};
  const auto values = compute(*fast(model, 0), points);
  const NormalGravityField normal(model.ellipsoid);
  std::vector<testing_mpfr::Point> at;
  for (const Geodetic& p : points) {
    const Geocentric g = to_geocentric(model.ellipsoid, Geodetic{p.lat_deg, 0, p.h_m});
    at.push_back({g.r_m, g.lat_deg, p.lon_deg, normal.at(p).gamma});
  }
  const auto ref = testing_mpfr::synthesis(model, at);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int k = 0; k < 9; ++k)
      EXPECT_NEAR(values[i][k], ref[i][k], agreement[k])
          << "element " << k << " at B " << points[i].lat_deg;
}

// The results do not depend on the number of threads, on how the points are cut into
// calls, nor on which points share a row: profiles along parallels (runs of points on one
// parallel, split between calls) and scattered points, bit for bit.
TEST(FastEngine, ResultsDoNotDependOnThreadsOrCalls) {
  const ReducedModel model = make_synthetic_model(200);
  std::vector<Geodetic> points = scattered_points(40);
  for (int k = 0; k < 30; ++k) points.push_back(Geodetic{47.5, -10 + 0.5 * k, 300});
  for (int k = 0; k < 12; ++k) points.push_back(Geodetic{-88, 3.0 * k, 0});
  points.push_back(points.front());
  const auto one_call = compute(*fast(model, 1), points);
  for (const int threads : {0, 3}) {
    const auto engine = fast(model, threads);
    std::vector<double> values(points.size() * 9);
    for (std::size_t first = 0; first < points.size(); first += 7) {
      const std::size_t count = std::min<std::size_t>(7, points.size() - first);
      engine->compute(std::span(points).subspan(first, count),
                      std::span(values).subspan(9 * first, 9 * count));
    }
    for (std::size_t i = 0; i < points.size(); ++i)
      for (int k = 0; k < 9; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(values[9 * i + k]),
                  std::bit_cast<std::uint64_t>(one_call[i][k]))
            << "point " << i << " element " << k << " threads " << threads;
  }
}

// A row pays for what its elements read (values alone, or first or second derivatives of
// the Legendre functions): every element computed alone, or with the mixed gradients and
// the errors, has the bits it has among all elements of the table, at the poles too. The
// model carries a zero-degree term, the mean tide's direct term, sigmas and a topography.
TEST(FastEngine, AnElementAloneHasTheBitsItHasAmongAll) {
  ReducedModel model = make_synthetic_model(40, 5);
  model.degree0 = 2e-9;
  model.zero_degree = true;
  model.dW = 1.5;
  model.tide_direct = true;
  model.sigma_C.assign(model.C.size(), 3e-10);
  model.sigma_S.assign(model.S.size(), 2e-10);
  const ReducedModel topography = make_synthetic_model(20, 9);
  std::vector<Geodetic> points = scattered_points(40);
  for (Geodetic& p : points) p.h_m = 0;  // the geoid is defined on the ellipsoid
  std::vector<Element> all;
  for (const ElementInfo& e : element_table()) all.push_back(e.id);
  const std::size_t K = all.size();
  std::vector<double> together(points.size() * K);
  make_fast_engine(model, all, 1, &topography)->compute(points, together);
  for (std::size_t k = 0; k < K; ++k) {
    for (const std::vector<Element>& set :
         {std::vector<Element>{all[k]}, std::vector<Element>{all[k], Element::T_yz}}) {
      std::vector<double> alone(points.size() * set.size());
      make_fast_engine(model, set, 1, &topography)->compute(points, alone);
      for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(alone[i * set.size()]),
                  std::bit_cast<std::uint64_t>(together[i * K + k]))
            << element_name(all[k]) << " with " << set.size() - 1 << " other(s) at B "
            << points[i].lat_deg;
    }
  }
}

TEST(FastEngine, BelowDegreeTwoEverythingIsZero) {
  for (const int N : {0, 1}) {
    const ReducedModel model = make_synthetic_model(N);
    for (const Nine& values : compute(*fast(model, 2), scattered_points(5)))
      for (int k = 0; k < 9; ++k) EXPECT_EQ(values[k], 0.0) << "element " << k;
  }
}

}  // namespace
}  // namespace quendrill
