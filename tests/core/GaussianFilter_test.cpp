#include "core/GaussianFilter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quendrill {
namespace {

using LD = long double;
constexpr double a = 6378136.3;

// Jekeli's closed form W_n = b/(1 - e^-2b) int_0^pi exp(-b (1 - cos t)) P_n(cos t) sin t dt,
// by Simpson's rule in long double over t up to where the exponential falls below e^-80,
// all degrees at once: at each node the Legendre polynomials by their upward recursion,
// which is stable.
std::vector<LD> closed_form(double radius_m, int N) {
  const LD pi = std::acos(-1.0L);
  const LD b = std::log(2.0L) / (1 - std::cos(static_cast<LD>(radius_m) / a));
  const LD top = std::min<LD>(pi, std::acos(std::max<LD>(-1, 1 - 80 / b)));
  const int steps = 200000;
  const LD h = top / steps;
  std::vector<LD> W(N + 1, 0.0L);
  for (int i = 0; i <= steps; ++i) {
    const LD t = i * h, x = std::cos(t);
    const LD weight =
        (i == 0 || i == steps ? 1 : (i % 2 ? 4 : 2)) * h / 3 * std::exp(-b * (1 - x)) * std::sin(t);
    LD P0 = 1, P1 = x;
    W[0] += weight;
    if (N >= 1) W[1] += weight * x;
    for (int n = 1; n < N; ++n) {
      const LD P2 = ((2 * n + 1) * x * P1 - n * P0) / (n + 1);
      P0 = P1;
      P1 = P2;
      W[n + 1] += weight * P2;
    }
  }
  for (LD& w : W) w *= b / (1 - std::exp(-2 * b));
  return W;
}

class GaussianWeights : public ::testing::TestWithParam<double> {};  // radius, km

// To degree 360: Jekeli's closed form, within [0, 1] and decreasing; and the published
// recursion (Wahr et al. 1998 eqs. 32-34) where it still holds, at the lowest degrees.
TEST_P(GaussianWeights, MatchTheClosedFormAndStayInUnitIntervalDecreasing) {
  const double radius = GetParam() * 1000;
  const int N = 360;
  const std::vector<double> W = gaussian_weights(radius, a, N);
  const std::vector<LD> J = closed_form(radius, N);
  ASSERT_EQ(W.size(), static_cast<std::size_t>(N + 1));
  EXPECT_EQ(W[0], 1.0);
  for (int n = 0; n <= N; ++n) {
    EXPECT_NEAR(W[n], static_cast<double>(J[n]), 1e-12) << "degree " << n;
    EXPECT_GE(W[n], 0.0) << n;
    EXPECT_LE(W[n], 1.0) << n;
    if (n > 0) {
      EXPECT_LT(W[n], W[n - 1]) << n;
    }
  }
  const double b = gaussian_b(radius, a);
  const double e = std::exp(-2 * b);
  double below = 1, here = (1 + e) / (1 - e) - 1 / b;
  EXPECT_NEAR(W[1], here, 1e-13);
  for (int n = 1; n < 8; ++n) {
    const double above = -(2 * n + 1) / b * here + below;
    EXPECT_NEAR(W[n + 1], above, 1e-9) << n + 1;
    below = here;
    here = above;
  }
}

INSTANTIATE_TEST_SUITE_P(Radii, GaussianWeights,
                         ::testing::Values(100.0, 200.0, 300.0, 500.0, 750.0, 1000.0));

// The weights multiply every coefficient of their degree, sigmas too.
TEST(GaussianWeights, ScaleTheCoefficientsOfTheirDegree) {
  ReducedModel m;
  m.max_degree = 3;
  m.C.assign(10, 2.0);
  m.S.assign(10, 3.0);
  m.sigma_C.assign(10, 1.0);
  m.sigma_S.assign(10, 1.0);
  apply_degree_weights(m, {1.0, 0.5, 0.25, 0.125});
  EXPECT_EQ(m.C[6], 2.0 * 0.125);  // (3,0)
  EXPECT_EQ(m.S[4], 3.0 * 0.25);   // (2,1)
  EXPECT_EQ(m.sigma_C[9], 0.125);  // (3,3)
  EXPECT_EQ(m.C[0], 2.0);
}

}  // namespace
}  // namespace quendrill
