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

// Legendre's equation in the colatitude, and P_n against Bonnet's recursion and dP_n/dtheta
// against the derivative recursion P'_n = t P'_(n-1) + n P_(n-1) in the argument t, both
// in long double (dP/dtheta = -u dP/dt).
TEST(LegpnDt2, SatisfiesLegendresEquationAndAgreesWithBonnetsRecursion) {
  constexpr int N = 40;
  for (const double theta : {0.2, 0.9, 1.3, 2.0, 3.0}) {
    const double t = std::cos(theta), u = std::sin(theta);
    std::vector<double> PN(N + 1), DP1(N + 1), DP2(N + 1);
    LEGPN_DT2(PN, DP1, DP2, N, t);
    long double P0 = 1, P1 = t, D1 = 1;  // P_(n-2), P_(n-1) and dP_(n-1)/dt
    for (int n = 1; n <= N; ++n) {
      if (n >= 2) {
        const long double P = ((2 * n - 1) * t * P1 - (n - 1) * P0) / n;
        const long double D = t * D1 + n * P1;
        P0 = P1, P1 = P, D1 = D;
      }
      const double scale = n * (n + 1.0);
      EXPECT_NEAR(DP2[n] + (t / u) * DP1[n] + n * (n + 1) * PN[n], 0.0, 32 * n * eps * scale / u);
      EXPECT_NEAR(PN[n], static_cast<double>(P1), 4 * n * eps);
      EXPECT_NEAR(DP1[n], static_cast<double>(-u * D1), 8 * n * eps * scale);
    }
  }
}

}  // namespace
}  // namespace quendrill
