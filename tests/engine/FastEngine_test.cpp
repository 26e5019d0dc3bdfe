#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/PointEngine.hpp"
#include "synthetic_model.hpp"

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
  double worst[10] = {};
  for (std::size_t i = 0; i < points.size(); ++i)
    for (int k = 1; k <= 9; ++k) {
      EXPECT_NEAR(fast[i][k], exact[i][k], agreement[k])
          << "element " << k << " at B " << points[i][1] << " L " << points[i][2] << " H "
          << points[i][3];
      worst[k] = std::max(worst[k], std::fabs(fast[i][k] - exact[i][k]));
    }
  for (int k = 1; k <= 9; ++k) std::printf("element %d: %.3g\n", k, worst[k]);
}

}  // namespace
}  // namespace quendrill
