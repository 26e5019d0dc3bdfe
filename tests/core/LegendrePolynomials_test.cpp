#include "core/LegendrePolynomials.hpp"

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

// ---------------------------------------------------------------- Legendre polynomials

TEST(LegpnDt2, PolesAndEquator) {
  constexpr int N = 40;
  std::vector<double> PN(N + 1), DP1(N + 1), DP2(N + 1);
  for (const double t : {1.0, -1.0}) {
    LEGPN_DT2(PN, DP1, DP2, N, t);
    for (int n = 1; n <= N; ++n) {
      const double sign = (t < 0 && n % 2) ? -1.0 : 1.0;
      EXPECT_NEAR(PN[n], sign, 4 * n * eps);
      EXPECT_EQ(std::fabs(DP1[n]), 0.0);
      EXPECT_NEAR(DP2[n], -sign * n * (n + 1) / 2.0, 4 * n * eps * n * n);
    }
  }
  LEGPN_DT2(PN, DP1, DP2, N, 0.0);
  EXPECT_EQ(PN[4], 0.375);
  EXPECT_EQ(DP1[3], 1.5);
  EXPECT_EQ(DP2[4], -7.5);
  for (int n = 1; n <= N; ++n) {
    if (n % 2) {
      EXPECT_EQ(PN[n], 0.0) << n;
      EXPECT_EQ(DP2[n], 0.0) << n;
    } else {
      EXPECT_EQ(DP1[n], 0.0) << n;
    }
  }
}

TEST(LegpnDt2, DegreeTwoWritesOnlyTheSeeds) {
  std::vector<double> PN(6, 9.0), DP1(6, 9.0), DP2(6, 9.0);
  LEGPN_DT2(PN, DP1, DP2, 2, 0.5);
  EXPECT_EQ(PN[2], 1.5 * 0.25 - 0.5);
  EXPECT_EQ(PN[3], 9.0);
  EXPECT_EQ(DP2[3], 9.0);
}

TEST(LegpnDt2, SatisfiesLegendresEquationAndAgreesWithPndpnDt) {
  constexpr int N = 40;
  for (const double theta : {0.2, 0.9, 1.3, 2.0, 3.0}) {
    const double t = std::cos(theta), u = std::sin(theta);
    std::vector<double> PN(N + 1), DP1(N + 1), DP2(N + 1), P(N + 6), DP(N + 6);
    LEGPN_DT2(PN, DP1, DP2, N, t);
    PNDPN_DT(P, DP, N, t);
    for (int n = 1; n <= N; ++n) {
      const double scale = n * (n + 1.0);
      EXPECT_NEAR(DP2[n] + (t / u) * DP1[n] + n * (n + 1) * PN[n], 0.0, 32 * n * eps * scale / u);
      EXPECT_NEAR(P[n + 1], PN[n], 4 * n * eps);                 // shifted by one index
      EXPECT_NEAR(DP1[n], -u * DP[n + 1], 8 * n * eps * scale);  // dP/dtheta = -u dP/dt
    }
  }
}

TEST(PndpnDt, SeedsPolesAndNumericalDerivative) {
  std::vector<double> P(10, 9.0), DP(10, 9.0);
  PNDPN_DT(P, DP, 0, 0.0);  // N = 0 writes the four seeds only
  EXPECT_EQ(P[1], 1);
  EXPECT_EQ(P[2], 0);
  EXPECT_EQ(P[3], -0.5);
  EXPECT_EQ(DP[4], -1.5);
  EXPECT_EQ(P[5], 9.0);
  PNDPN_DT(P, DP, 4, 0.0);
  EXPECT_EQ(P[5], 0.375);
  for (const double t : {1.0, -1.0}) {
    PNDPN_DT(P, DP, 5, t);
    for (int k = 2; k <= 6; ++k) {
      const int n = k - 1;
      const double sign_p = (t < 0 && n % 2) ? -1.0 : 1.0;
      EXPECT_NEAR(P[k], sign_p, 8 * eps);
      EXPECT_NEAR(DP[k], -sign_p * (t < 0 ? 1 : -1) * n * (n + 1) / 2.0, 64 * eps);
    }
  }
  constexpr int N = 30;
  constexpr double h = 1e-6;
  std::vector<double> Pp(N + 6), Pm(N + 6), Q(N + 6), DQ(N + 6), Dp(N + 6), Dm(N + 6);
  PNDPN_DT(Q, DQ, N, 0.3);
  PNDPN_DT(Pp, Dp, N, 0.3 + h);
  PNDPN_DT(Pm, Dm, N, 0.3 - h);
  for (int k = 1; k <= N + 1; ++k) EXPECT_NEAR(DQ[k], (Pp[k] - Pm[k]) / (2 * h), 1e-6 * k * k);
}

}  // namespace
}  // namespace quendrill
