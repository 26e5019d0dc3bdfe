#include "reference/ReferenceSynthesis.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Coordinates.hpp"
#include "core/Ellipsoid.hpp"
#include "core/NormalGravity.hpp"
#include "reference/ReferenceLegendre.hpp"

namespace quendrill {
namespace {

// The defining constants of the program's level ellipsoid.
const double grs_GM = program_ellipsoid().GM;
const double grs_a = program_ellipsoid().a;
const double grs_J2 = program_ellipsoid().J2;
const double grs_omega = program_ellipsoid().omega;

GrsVector ellipsoid() {
  GrsVector GRS{0, grs_GM, grs_a, grs_J2, grs_omega, 0, 0};
  ELLIPSOIDPARA(GRS);
  return GRS;
}

// A model with an Earth-like spectrum: coefficients of size 1e-5/n^2 with varying signs.
struct Model {
  explicit Model(int N) : N(N), CNM(triangle_alloc(N), 0.0), SNM(triangle_alloc(N), 0.0) {
    for (int n = 1; n <= N; ++n)
      for (int m = 0; m <= n; ++m) {
        CNM[cnm_index(n, m)] = 1e-5 / (n * n) * std::sin(1.0 + 3.0 * n + 7.0 * m);
        if (m > 0) SNM[cnm_index(n, m)] = 1e-5 / (n * n) * std::cos(2.0 + 5.0 * n - 3.0 * m);
      }
  }
  int N;
  std::vector<double> CNM, SNM;
};

// The elements at geocentric (r, phi, lambda), with the Legendre functions of phi.
GvmVector elements(const Model& M, const Triple& RLAT, double GR, const GrsVector& GRS) {
  std::vector<double> P(triangle_alloc(M.N)), D1(triangle_alloc(M.N)), D2(triangle_alloc(M.N));
  BELPNMDT(P, D1, D2, M.N, std::sin(RLAT[2] * RAD));
  GvmVector GVM{};
  RNTGRAVFDPNM(M.N, RLAT, M.CNM, M.SNM, GVM, GRS, P, D1, D2, GR);
  return GVM;
}

constexpr double gamma0 = 9.8;

TEST(Synthesis, BelowDegreeTwoEverythingIsZero) {
  const GrsVector GRS = ellipsoid();
  for (const int N : {0, 1}) {
    Model M(N);
    M.CNM[1] = M.CNM[2] = M.SNM[2] = 0.5;
    const GvmVector GVM = elements(M, Triple{0, 6.4e6, 30, 40}, gamma0, GRS);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(GVM[i], 0.0) << "element " << i;
  }
}

TEST(Synthesis, DegreeOneCoefficientsHaveNoEffect) {
  const GrsVector GRS = ellipsoid();
  Model M(30);
  Model M1 = M;
  M1.CNM[1] = 0.3;
  M1.CNM[2] = -0.2;
  M1.SNM[1] = 0.1;
  M1.SNM[2] = 0.4;
  for (const Triple& RLAT : {Triple{0, 6.37e6, 12, 34}, Triple{0, 7e6, -80, 200}}) {
    const GvmVector a = elements(M, RLAT, gamma0, GRS), b = elements(M1, RLAT, gamma0, GRS);
    for (int i = 1; i <= 9; ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i]));
  }
}

TEST(Synthesis, SingleZonalCoefficientGivesTheRadialRatios) {
  const GrsVector GRS = ellipsoid();
  for (const int n : {2, 3, 10, 50}) {
    Model M(60);
    std::fill(M.CNM.begin(), M.CNM.end(), 0.0);
    std::fill(M.SNM.begin(), M.SNM.end(), 0.0);
    M.CNM[cnm_index(n, 0)] = 1e-6;
    const Triple RLAT{0, 6.371e6, 21.5, 77};
    const GvmVector G = elements(M, RLAT, gamma0, GRS);
    EXPECT_NEAR(G[3] / G[2], (n + 1.0) / (n - 1.0), 1e-14 * n);
    EXPECT_NEAR(G[6] / G[3] / ((n + 2.0) / RLAT[1] * 10000), 1.0, 1e-14 * n);
    EXPECT_EQ(G[5], 0.0);
  }
}

TEST(Synthesis, NormalGravityScalesOnlyHeightAnomalyAndDeflections) {
  const GrsVector GRS = ellipsoid();
  Model M(40);
  const Triple RLAT{0, 6.38e6, -35, 140};
  const GvmVector a = elements(M, RLAT, gamma0, GRS), b = elements(M, RLAT, 2 * gamma0, GRS);
  for (const int i : {1, 4, 5}) EXPECT_EQ(b[i], a[i] / 2) << "element " << i;
  for (const int i : {2, 3, 6, 7, 8}) EXPECT_EQ(b[i], a[i]) << "element " << i;
}

TEST(Synthesis, LaplaceEquationHoldsToRounding) {
  const GrsVector GRS = ellipsoid();
  Model M(120);
  for (const double lat : {-89.5, -45.0, 0.0, 10.0, 60.0, 88.0})
    for (const double r : {6.36e6, 6.4e6, 7.2e6}) {
      const GvmVector G = elements(M, Triple{0, r, lat, 33.3}, gamma0, GRS);
      const double scale = std::fabs(G[6]) + std::fabs(G[7]) + std::fabs(G[8]);
      EXPECT_NEAR((G[6] + G[7]) + G[8], 0.0, 1e-11 * scale) << lat << " " << r;
    }
}

TEST(Synthesis, LongitudeAndLongitudePlus360Agree) {
  const GrsVector GRS = ellipsoid();
  Model M(100);
  for (const double lam : {-170.0, 0.0, 45.5, 359.9}) {
    const GvmVector a = elements(M, Triple{0, 6.37e6, 41, lam}, gamma0, GRS);
    const GvmVector b = elements(M, Triple{0, 6.37e6, 41, lam + 360}, gamma0, GRS);
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(a[i], b[i], 1e-10 * (std::fabs(a[i]) + 1e-3));
  }
}

// The definitions of the elements, checked by numerical derivatives of T = zeta * gamma
// in r, phi and lambda (central differences; a degree-12 model keeps them accurate).
TEST(Synthesis, ElementsAreTheDerivativesOfTheDisturbingPotential) {
  const GrsVector GRS = ellipsoid();
  Model M(12);
  const double r = 6.4e6, phi = 37.0, lam = 12.0;
  auto T = [&](double rr, double pp, double ll) {
    return elements(M, Triple{0, rr, pp, ll}, gamma0, GRS)[1] * gamma0;
  };
  const double hr = 10.0, ha = 1e-3;  // metres, degrees
  const double har = ha * RAD;
  const double T0 = T(r, phi, lam);
  const double Tr = (T(r + hr, phi, lam) - T(r - hr, phi, lam)) / (2 * hr);
  const double Trr = (T(r + hr, phi, lam) - 2 * T0 + T(r - hr, phi, lam)) / (hr * hr);
  const double Tp = (T(r, phi + ha, lam) - T(r, phi - ha, lam)) / (2 * har);
  const double Tpp = (T(r, phi + ha, lam) - 2 * T0 + T(r, phi - ha, lam)) / (har * har);
  const double Tl = (T(r, phi, lam + ha) - T(r, phi, lam - ha)) / (2 * har);
  const double Tll = (T(r, phi, lam + ha) - 2 * T0 + T(r, phi, lam - ha)) / (har * har);
  const double c = std::cos(phi * RAD), t = std::tan(phi * RAD);
  const GvmVector G = elements(M, Triple{0, r, phi, lam}, gamma0, GRS);
  const double arcsec = 3600 / RAD;
  EXPECT_NEAR(G[3], -Tr * 1e5, 1e-6 * std::fabs(G[3]));
  EXPECT_NEAR(G[2], (-Tr - 2 * T0 / r) * 1e5, 1e-6 * std::fabs(G[2]));
  EXPECT_NEAR(G[4], -Tp / (r * gamma0) * arcsec, 1e-6 * std::fabs(G[4]));
  EXPECT_NEAR(G[5], -Tl / (r * gamma0 * c) * arcsec, 1e-6 * std::fabs(G[5]));
  EXPECT_NEAR(G[6], Trr * 1e9, 1e-4 * std::fabs(G[6]));
  EXPECT_NEAR(G[7], (Tr / r + Tpp / (r * r)) * 1e9, 1e-4 * std::fabs(G[7]));
  EXPECT_NEAR(G[8], (Tr / r + Tll / (r * r * c * c) - t / (r * r) * Tp) * 1e9,
              1e-4 * std::fabs(G[8]));
}

// At a pole the east-west elements are the limits along the point's meridian lambda. There
// the east direction of meridian lambda is the southward (north pole) or northward (south
// pole) direction of meridian lambda + 90, so eta(+-90, lambda) = -+xi(+-90, lambda + 90)
// and T_yy(pole, lambda) = T_xx(pole, lambda + 90); xi and T_xx need no division by
// cos phi. The other elements continue the values just off the pole.
class AtPole : public ::testing::TestWithParam<std::tuple<double, double>> {};  // (pole, lambda)

TEST_P(AtPole, EastWestElementsAreTheLimitsAlongTheMeridian) {
  const auto [pole, lam] = GetParam();
  const GrsVector GRS = ellipsoid();
  Model M(90);
  const double r = 6.357e6;
  const GvmVector at = elements(M, Triple{0, r, pole, lam}, gamma0, GRS);
  const GvmVector turned = elements(M, Triple{0, r, pole, lam + 90}, gamma0, GRS);
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(std::isfinite(at[i])) << "element " << i;
  EXPECT_NEAR(at[5], (pole > 0 ? -1 : 1) * turned[4], 1e-12 * std::fabs(turned[4]));
  EXPECT_NEAR(at[8], turned[7], 1e-9 * std::fabs(turned[7]));
  EXPECT_NE(at[5], 0.0);
  EXPECT_EQ((at[6] + at[7]) + at[8], 0.0);
  // 1e-6 degree off the pole (cos phi 1.7e-8)
  const double near = pole > 0 ? pole - 1e-6 : pole + 1e-6;
  const GvmVector off = elements(M, Triple{0, r, near, lam}, gamma0, GRS);
  for (const int i : {1, 2, 3, 4, 6, 7}) {
    EXPECT_NEAR(at[i], off[i], 1e-5 * (std::fabs(off[i]) + 1)) << "element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Poles, AtPole,
                         ::testing::Combine(::testing::Values(90.0, -90.0),
                                            ::testing::Values(0.0, 63.0, -150.0)));

}  // namespace
}  // namespace quendrill
