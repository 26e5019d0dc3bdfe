#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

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
std::vector<Triple> scattered_points(int count) {
  std::vector<Triple> points;
  std::uint64_t state = 7;
  auto uniform = [&state] {  // in [0, 1)
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int i = 0; i < count; ++i) {
    const double B = std::asin(2 * uniform() - 1) / RAD;
    const double L = 720 * uniform() - 180;
    const double H = i % 10 == 9 ? 250000 * uniform() : 9000 * uniform() - 500;
    points.push_back(Triple{0, B, L, H});
  }
  points.push_back(Triple{0, 90, 30, 0});
  points.push_back(Triple{0, -90, 200, 1000});
  points.push_back(Triple{0, 0, 0, 0});
  return points;
}

std::vector<GvmVector> compute(PointEngine& engine, const std::vector<Triple>& points) {
  std::vector<GvmVector> GVM(points.size());
  engine.compute(points, GVM);
  return GVM;
}

// Largest differences allowed between the engines, per element: 1e-8 m, 1e-6 mGal,
// 1e-7 arc seconds, 1e-6 E (a thousand times below the best gravimeters and gradiometers).
constexpr double agreement[10] = {0, 1e-8, 1e-6, 1e-6, 1e-7, 1e-7, 1e-6, 1e-6, 1e-6, 1e-6};

// Reference: the exact engine (Belikov's recursion, a different algorithm) at degree 360.
TEST(FastEngine, AgreesWithTheExactEngineAtDegree360) {
  const ReducedModel model = make_synthetic_model(360);
  const std::vector<Triple> points = scattered_points(60);
  const auto exact = compute(*make_exact_engine(model), points);
  const auto fast = compute(*make_fast_engine(model), points);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int k = 1; k <= 9; ++k) {
      EXPECT_NEAR(fast[i][k], exact[i][k], agreement[k])
          << "element " << k << " at B " << points[i][1] << " L " << points[i][2] << " H "
          << points[i][3];
    }
}

// Points of a degree-2190 model from the equator to the pole, also where the sectorial
// functions lie thousands of orders of magnitude below the smallest double.
const std::vector<Triple> high_degree_points{
    {0, 0, 11, 0},       {0, 23.5, 40, 500}, {0, -67.25, 200, 1000},
    {0, 75, -3, 0},      {0, 89, 123, 0},    {0, -89.9, 77, 3000},
    {0, 89.999, 300, 0}, {0, 90, 15, 0},     {0, -90, -100, 100}};

const ReducedModel& model_2190() {
  static const ReducedModel model = make_synthetic_model(2190);
  return model;
}

// Laplace's equation, T_zz + T_xx + T_yy = 0: the three gradients come from different
// series (radial, colatitude, longitude), so their sum checks them against one another. It
// holds to 1e-6 E, the agreement asked of the engines, with gradients of up to 3e4 E here;
// at the poles T_yy is defined by it.
TEST(FastEngine, LaplacesEquationHoldsAtDegree2190) {
  const auto engine = make_fast_engine(model_2190(), 0);
  const auto GVM = compute(*engine, high_degree_points);
  for (std::size_t i = 0; i < GVM.size(); ++i) {
    const double scale = std::fabs(GVM[i][6]) + std::fabs(GVM[i][7]) + std::fabs(GVM[i][8]);
    EXPECT_GT(scale, 10.0) << "at B " << high_degree_points[i][1];
    EXPECT_NEAR(GVM[i][9], 0.0, agreement[9]) << "at B " << high_degree_points[i][1];
  }
}

// Reference: the series summed in multiple precision (MPFR) with other derivative formulas
// (dPbar from Pbar(n) and Pbar(n-1) over u, d2Pbar from Legendre's equation), at a point
// where the extended exponents start at order 350 and at one 11 km from the south pole.
// Rounding in the column recursion grows like n^2 towards the poles (a few 1e-11 of the
// element there); the engine stays within the agreement asked of it at degree 360.
TEST(FastEngine, AgreesWithAMultiplePrecisionSynthesisAtDegree2190) {
  const ReducedModel& model = model_2190();
  const std::vector<Triple> points{high_degree_points[2], high_degree_points[5]};
  const auto GVM = compute(*make_fast_engine(model, 0), points);
  std::vector<testing_mpfr::Point> at;
  for (const Triple& BLH : points) {
    Triple RLAT{};
    NfeVector NFE{};
    BLH_RLAT(model.GRS, Triple{0, BLH[1], 0, BLH[3]}, RLAT);
    GNORMALFD(BLH, NFE, model.GRS);
    at.push_back({RLAT[1], RLAT[2], BLH[2], NFE[2]});
  }
  const auto ref = testing_mpfr::synthesis(model, at);
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int k = 1; k <= 9; ++k)
      EXPECT_NEAR(GVM[i][k], ref[i][k], agreement[k])
          << "element " << k << " at B " << points[i][1];
}

// The results do not depend on the number of threads, on how the points are cut into
// calls, nor on which points share a row: profiles along parallels (runs of points on one
// parallel, split between calls) and scattered points, bit for bit.
TEST(FastEngine, ResultsDoNotDependOnThreadsOrCalls) {
  const ReducedModel model = make_synthetic_model(200);
  std::vector<Triple> points = scattered_points(40);
  for (int k = 0; k < 30; ++k) points.push_back(Triple{0, 47.5, -10 + 0.5 * k, 300});
  for (int k = 0; k < 12; ++k) points.push_back(Triple{0, -88, 3.0 * k, 0});
  points.push_back(points.front());
  const auto one_call = compute(*make_fast_engine(model, 1), points);
  for (const int threads : {0, 3}) {
    const auto engine = make_fast_engine(model, threads);
    std::vector<GvmVector> GVM(points.size());
    for (std::size_t first = 0; first < points.size(); first += 7) {
      const std::size_t count = std::min<std::size_t>(7, points.size() - first);
      engine->compute(std::span(points).subspan(first, count),
                      std::span(GVM).subspan(first, count));
    }
    for (std::size_t i = 0; i < points.size(); ++i)
      for (int k = 1; k <= 9; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(GVM[i][k]),
                  std::bit_cast<std::uint64_t>(one_call[i][k]))
            << "point " << i << " element " << k << " threads " << threads;
  }
}

TEST(FastEngine, BelowDegreeTwoEverythingIsZero) {
  for (const int N : {0, 1}) {
    const ReducedModel model = make_synthetic_model(N);
    const auto GVM = compute(*make_fast_engine(model, 2), scattered_points(5));
    for (const GvmVector& G : GVM)
      for (int k = 1; k <= 9; ++k) EXPECT_EQ(G[k], 0.0) << "element " << k;
  }
}

}  // namespace
}  // namespace quendrill
