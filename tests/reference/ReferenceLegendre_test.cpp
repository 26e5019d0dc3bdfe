#include "reference/ReferenceLegendre.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"

namespace quendrill {
namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Triangle {
  explicit Triangle(int N)
      : N(N), P(triangle_alloc(N)), D1(triangle_alloc(N)), D2(triangle_alloc(N)) {}
  void eval(double t) { BELPNMDT(P, D1, D2, N, t); }
  double p(int n, int m) const { return P[pnm_index(n, m)]; }
  double d1(int n, int m) const { return D1[pnm_index(n, m)]; }
  double d2(int n, int m) const { return D2[pnm_index(n, m)]; }
  int N;
  std::vector<double> P, D1, D2;
};

// Sum over m of Pbar(n,m)^2 is 2n+1 for every degree (addition theorem). Rounding in the
// three-term recursion grows about linearly with the degree.
class SumOfSquares : public ::testing::TestWithParam<double> {};

TEST_P(SumOfSquares, Is2nPlus1UpToDegree360) {
  Triangle L(360);
  L.eval(std::sin(GetParam() * RAD));
  for (int n = 0; n <= 360; ++n) {
    double s = 0;
    for (int m = 0; m <= n; ++m) s += L.p(n, m) * L.p(n, m);
    ASSERT_NEAR(s, 2 * n + 1, 8 * (n + 1) * eps * (2 * n + 1)) << "degree " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Latitudes, SumOfSquares,
                         ::testing::Values(-90.0, -63.4, -1e-9, 0.0, 12.5, 45.0, 80.0, 89.0, 90.0));

// Legendre's equation in the colatitude:
//   d2P/dtheta2 + (t/u) dP/dtheta + (n(n+1) - m^2/u^2) P = 0
class DifferentialEquation : public ::testing::TestWithParam<double> {};

TEST_P(DifferentialEquation, HoldsForEveryDegreeAndOrder) {
  const double t = std::sin(GetParam() * RAD);
  const double u = std::sqrt(1 - t * t);
  Triangle L(360);
  L.eval(t);
  for (int n = 2; n <= 360; ++n) {
    for (int m = 0; m <= n; ++m) {
      const double k = n * (n + 1.0) - static_cast<double>(m) * m / (u * u);
      const double residual = L.d2(n, m) + (t / u) * L.d1(n, m) + k * L.p(n, m);
      // scale: the size of the largest term
      const double scale = std::fabs(L.d2(n, m)) + std::fabs((t / u) * L.d1(n, m)) +
                           std::fabs(n * (n + 1.0) * L.p(n, m)) + 1e-300;
      ASSERT_LE(std::fabs(residual), 16 * (n + 1) * eps * scale) << "(" << n << "," << m << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Latitudes, DifferentialEquation,
                         ::testing::Values(-70.0, -20.0, 0.0, 5.0, 33.3, 60.0));

TEST(Belpnmdt, DerivativesAgreeWithNumericalDerivatives) {
  // Central differences in the colatitude, step h: truncation h^2 n^2 / 6, rounding
  // eps/h, both below 1e-6 of the scale for N = 60.
  constexpr int N = 60;
  constexpr double h = 1e-5;
  for (const double theta : {0.3, 1.1, 1.5707963267948966, 2.4}) {
    Triangle L(N), Lp(N), Lm(N);
    L.eval(std::cos(theta));
    Lp.eval(std::cos(theta + h));
    Lm.eval(std::cos(theta - h));
    for (int n = 0; n <= N; ++n) {
      for (int m = 0; m <= n; ++m) {
        const double scale = 1 + n * (n + 1.0);
        EXPECT_NEAR(L.d1(n, m), (Lp.p(n, m) - Lm.p(n, m)) / (2 * h), 1e-6 * scale);
        EXPECT_NEAR(L.d2(n, m), (Lp.d1(n, m) - Lm.d1(n, m)) / (2 * h), 1e-6 * scale * scale);
      }
    }
  }
}

class LegendreAtPole : public ::testing::TestWithParam<std::tuple<double, int>> {};  // (t, N)

TEST_P(LegendreAtPole, OnlyZonalTermsSurvive) {
  const auto [t, N] = GetParam();
  Triangle L(N);
  L.eval(t);
  for (int n = 0; n <= N; ++n) {
    // Pbar(n,0)(+-1) = (+-1)^n sqrt(2n+1); 4(n+1) eps for the recursion
    EXPECT_NEAR(L.p(n, 0), std::pow(t, n) * std::sqrt(2.0 * n + 1),
                4 * (n + 1) * eps * std::sqrt(2.0 * n + 1));
    for (int m = 1; m <= n; ++m) EXPECT_EQ(L.p(n, m), 0.0) << "(" << n << "," << m << ")";
    if (n >= 2) {
      // The order-1 slope at the pole is finite and not zero.
      EXPECT_NE(L.d1(n, 1), 0.0);
      EXPECT_TRUE(std::isfinite(L.d2(n, 1)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Poles, LegendreAtPole,
                         ::testing::Combine(::testing::Values(1.0, -1.0),
                                            ::testing::Values(0, 1, 2, 360)));

TEST(Belpnmdt, EquatorZerosWhereNMinusMIsOdd) {
  Triangle L(360);
  L.eval(0.0);
  for (int n = 0; n <= 360; ++n)
    for (int m = n - 1; m >= 0; m -= 2) ASSERT_EQ(L.p(n, m), 0.0) << "(" << n << "," << m << ")";
}

TEST(Belpnmdt, DegreesZeroAndOne) {
  const double sqrt3 = std::sqrt(3.0);
  const double t = 0.6, u = 0.8;
  Triangle L0(0);
  L0.eval(t);
  const std::vector<double> p0 = {1, sqrt3 * t, sqrt3 * u, 0}, d10 = {0, -sqrt3 * u, sqrt3 * t, 0},
                            d20 = {0, -sqrt3 * t, -sqrt3 * u, 0};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_DOUBLE_EQ(L0.P[k], p0[k - 1]) << k;
    EXPECT_DOUBLE_EQ(L0.D1[k], d10[k - 1]) << k;
    EXPECT_DOUBLE_EQ(L0.D2[k], d20[k - 1]) << k;
  }
  Triangle L1(1);
  L1.eval(t);
  EXPECT_DOUBLE_EQ(L1.p(1, 1), sqrt3 * u);  // recomputed by the recursion
  EXPECT_EQ(L1.d1(1, 0), -(1.7320508075688772 * u));
  for (int k = pnm_index(2, 0); k <= 9; ++k) EXPECT_EQ(L1.P[k], 0.0);
}

TEST(Belpnmdt, ZeroesEverythingBeyondTheTriangle) {
  for (const int N : {1, 5, 40}) {  // N = 0 still writes the degree-1 seeds
    Triangle L(N);
    std::fill(L.P.begin(), L.P.end(), 7.0);
    std::fill(L.D1.begin(), L.D1.end(), 7.0);
    std::fill(L.D2.begin(), L.D2.end(), 7.0);
    L.eval(0.3);
    const std::size_t last = pnm_index(N, N);
    for (std::size_t k = last + 1; k <= static_cast<std::size_t>((N + 2) * (N + 2)); ++k) {
      ASSERT_EQ(L.P[k], 0.0) << "N " << N << " k " << k;
      ASSERT_EQ(L.D1[k], 0.0);
      ASSERT_EQ(L.D2[k], 0.0);
    }
  }
}

TEST(Belpnmdt, HighLatitudeSectorialsUnderflowQuietly) {
  Triangle L(360);
  L.eval(std::sin(89 * RAD));
  EXPECT_EQ(L.p(360, 360), 0.0);
  for (std::size_t k = 1; k < L.P.size(); ++k) {
    ASSERT_TRUE(std::isfinite(L.P[k]) && std::isfinite(L.D1[k]) && std::isfinite(L.D2[k]));
  }
  for (int n = 0; n <= 360; ++n) EXPECT_LE(std::fabs(L.p(n, 0)), std::sqrt(2.0 * n + 1));
}

}  // namespace
}  // namespace quendrill
