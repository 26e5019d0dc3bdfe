#include "core/NormalGravity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Triangle.hpp"

namespace quendrill {
namespace {

// The defining constants of the program's level ellipsoid.
const double grs_GM = program_ellipsoid().GM;
const double grs_a = program_ellipsoid().a;
const double grs_J2 = program_ellipsoid().J2;
const double grs_omega = program_ellipsoid().omega;

GrsVector given(double J2, double f, double U0) {
  GrsVector GRS{};
  GRS[1] = grs_GM;
  GRS[2] = grs_a;
  GRS[3] = J2;
  GRS[4] = grs_omega;
  GRS[5] = f;
  GRS[6] = U0;
  return GRS;
}

GrsVector driver_ellipsoid() {
  GrsVector GRS = given(grs_J2, 0, 0);
  ELLIPSOIDPARA(GRS);
  return GRS;
}

// ---------------------------------------------------------------- ellipsoid parameters

TEST(EllipsoidPara, FromJ2GivesTheFlatteningAndSurfacePotential) {
  const GrsVector GRS = driver_ellipsoid();
  EXPECT_NEAR(GRS[5], 0.0033528197931254663, 1e-15);
  // U0 = (GM/E) atan(e') + omega^2 a^2 / 3 (H&M eq. 2-61), the closed form in long double
  // for the flattening found; about 62636858.7 m^2/s^2, 2.1 below GRS80's 62636860.850
  // (GM smaller by 5.85e7 m^3/s^2: -9.2; a shorter by 0.7 m: +6.9).
  using LD = long double;
  const LD a = GRS[2], b = a * (1 - static_cast<LD>(GRS[5])), E = std::sqrt(a * a - b * b);
  const LD U0 =
      static_cast<LD>(GRS[1]) / E * std::atan(E / b) + static_cast<LD>(GRS[4]) * GRS[4] * a * a / 3;
  EXPECT_NEAR(GRS[6], static_cast<double>(U0), 1e-6);
  EXPECT_NEAR(GRS[6], 62636858.7, 0.1);
  EXPECT_EQ(GRS[1], grs_GM);
  EXPECT_EQ(GRS[2], grs_a);
  EXPECT_EQ(GRS[3], grs_J2);
  EXPECT_EQ(GRS[4], grs_omega);
}

TEST(EllipsoidPara, ModesTwoAndThreeInvertModeOne) {
  const GrsVector ref = driver_ellipsoid();
  // From the flattening: J2 comes back to 1e-16 (1e-13 relative). Closer agreement is not
  // possible in double precision: e^2 = 1 - (b/a)^2 cancels two digits and f itself
  // carries the rounding of the mode-1 iteration (seen: 6.5e-17).
  GrsVector m2 = given(0, ref[5], 0);
  ELLIPSOIDPARA(m2);
  EXPECT_NEAR(m2[3], grs_J2, 1e-16);
  EXPECT_NEAR(m2[6], ref[6], 1e-6);
  EXPECT_EQ(m2[5], ref[5]);
  // From the surface potential (Newton's method on E).
  GrsVector m3 = given(0, 0, ref[6]);
  ELLIPSOIDPARA(m3);
  EXPECT_NEAR(m3[5], 0.0033528197931254663, 1e-15);
  EXPECT_NEAR(m3[3] / grs_J2, 1.0, 1e-12);
  EXPECT_EQ(m3[6], ref[6]);
  // Newton's method from a different potential: a flatter ellipsoid is found.
  GrsVector m3b = given(0, 0, ref[6] + 100);
  ELLIPSOIDPARA(m3b);
  GrsVector back = given(0, m3b[5], 0);
  ELLIPSOIDPARA(back);
  EXPECT_NEAR(back[6], ref[6] + 100, 1e-6);
}

TEST(EllipsoidPara, ModeChosenByStrictComparisonsWithZero) {
  struct Case {
    double J2, f, U0;
    bool unchanged;
    int writes_J2_from;  // 0: J2 kept, 2: J2 from the flattening
  };
  const Case cases[] = {{0, 0, 0, true, 0},
                        {-1e-3, 0, 0, true, 0},
                        {0, -0.003, -6e7, true, 0},
                        {NAN, 0, 0, true, 0},
                        {-1e-3, 0.0033528197931254663, 0, false, 2},
                        {NAN, 0.0033528197931254663, 0, false, 2}};
  for (const Case& c : cases) {
    GrsVector GRS = given(c.J2, c.f, c.U0);
    const GrsVector before = GRS;
    ELLIPSOIDPARA(GRS);
    for (int i = 1; i <= 6; ++i) {
      if (c.unchanged) {
        EXPECT_TRUE(GRS[i] == before[i] || (std::isnan(GRS[i]) && std::isnan(before[i])))
            << "element " << i;
      }
    }
    if (c.writes_J2_from == 2) {
      EXPECT_NEAR(GRS[3], grs_J2, 1e-15);
    }
  }
}

// ---------------------------------------------------------------- normal zonal harmonics

TEST(NormDjn, EvenZonalHarmonicsOfTheDriverEllipsoid) {
  const GrsVector GRS = driver_ellipsoid();
  DjnVector DJN;
  DJN.fill(5.0);
  NORMDJN(GRS, DJN);
  EXPECT_EQ(DJN[2], grs_J2);
  // Reference values: the closed formula to three significant digits (H&M eq. 2-92 with
  // e^2 = 0.00669438); the sign changes between J10 and J12.
  const std::pair<int, double> ref[] = {{4, -2.37e-6},  {6, 6.08e-9},   {8, -1.43e-11},
                                        {10, 1.21e-14}, {12, 2.05e-16}, {80, 3.17e-90}};
  for (const auto& [n, v] : ref) EXPECT_NEAR(DJN[n] / v, 1.0, 0.005) << "J" << n;
  for (int n = 1; n <= djn_degree; n += 2) EXPECT_EQ(DJN[n], 0.0) << "J" << n;
}

TEST(CstoNorm, AddsTheNormalFieldToEvenZonalsOnly) {
  const GrsVector GRS = driver_ellipsoid();
  DjnVector DJN{};
  NORMDJN(GRS, DJN);
  struct Case {
    int N;
    int highest_changed;
  };
  for (const Case c : {Case{80, 80}, Case{3, 2}, Case{1, 0}, Case{0, 0}, Case{81, 80}}) {
    std::vector<double> CNM(triangle_alloc(360));
    for (std::size_t k = 0; k < CNM.size(); ++k) CNM[k] = 1e-7 * static_cast<double>(k);
    const std::vector<double> C0 = CNM;
    CSTONORM(c.N, DJN, CNM);
    for (int n = 1; n <= 85; ++n) {
      for (int m = 0; m <= n; ++m) {
        const std::size_t k = cnm_index(n, m);
        if (m == 0 && n % 2 == 0 && n <= c.highest_changed) {
          EXPECT_EQ(CNM[k], C0[k] + DJN[n] / std::sqrt(2.0 * n + 1)) << "C(" << n << ",0)";
        } else {
          EXPECT_EQ(CNM[k], C0[k]) << "C(" << n << "," << m << ")";
        }
      }
    }
  }
  // The sizes of the three first changes.
  std::vector<double> CNM(triangle_alloc(360));
  CSTONORM(80, DJN, CNM);
  EXPECT_NEAR(CNM[cnm_index(2, 0)], 4.8417e-4, 1e-8);
  EXPECT_NEAR(CNM[cnm_index(4, 0)], -7.90e-7, 1e-9);
  EXPECT_NEAR(CNM[cnm_index(6, 0)], 1.69e-9, 1e-11);
}

// ---------------------------------------------------------------- normal gravity at a point

// Somigliana's closed formula for normal gravity on the level ellipsoid (H&M eqs. 2-78,
// 2-73, 2-74, 2-69), in long double so its own cancellations do not matter.
double somigliana(const GrsVector& GRS, double B_deg) {
  using LD = long double;
  const LD GM = GRS[1], a = GRS[2], f = GRS[5], w = GRS[4];
  const LD b = a * (1 - f);
  const LD ep = std::sqrt(a * a - b * b) / b;
  const LD m = w * w * a * a * b / GM;
  const LD q0 = 0.5L * ((1 + 3 / (ep * ep)) * std::atan(ep) - 3 / ep);
  const LD q0p = 3 * (1 + 1 / (ep * ep)) * (1 - std::atan(ep) / ep) - 1;
  const LD ga = GM / (a * b) * (1 - m - m / 6 * ep * q0p / q0);
  const LD gb = GM / (a * a) * (1 + m / 3 * ep * q0p / q0);
  const LD B = B_deg * 3.14159265358979323846264338327950288L / 180;
  const LD c = std::cos(B), s = std::sin(B);
  return static_cast<double>((a * ga * c * c + b * gb * s * s) /
                             std::sqrt(a * a * c * c + b * b * s * s));
}

class NormalGravityOnEllipsoid : public ::testing::TestWithParam<double> {};

TEST_P(NormalGravityOnEllipsoid, MatchesTheClosedFormsOfTheLevelEllipsoid) {
  const double B = GetParam();
  const GrsVector GRS = driver_ellipsoid();
  for (const double L : {0.0, 123.0, -77.5}) {  // the longitude has no effect
    const Triple BLH{0, B, L, 0};
    NfeVector NFE{};
    GNORMALFD(BLH, NFE, GRS);
    EXPECT_NEAR(NFE[1], GRS[6], 1e-6) << "the ellipsoid is a level surface";
    EXPECT_NEAR(NFE[2], somigliana(GRS, B), 1e-11);
    Triple RLAT{};
    BLH_RLAT(GRS, BLH, RLAT);
    // Normal gravity is perpendicular to the ellipsoid: its angle with the radius is the
    // difference of the geocentric and geodetic latitudes.
    EXPECT_NEAR(NFE[4], (RLAT[2] - B) * 3600, 1e-6);
    EXPECT_GE(NFE[3], 3.07e-6);
    EXPECT_LE(NFE[3], 3.09e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Latitudes, NormalGravityOnEllipsoid,
                         ::testing::Values(-90.0, -60.0, -45.0, -1.0, 0.0, 1.0, 30.0, 45.0, 75.0,
                                           89.0, 90.0));

TEST(NormalGravity, KnownValuesAndFreeAirGradient) {
  const GrsVector GRS = driver_ellipsoid();
  auto gamma = [&](double B, double H) {
    NfeVector NFE{};
    GNORMALFD(Triple{0, B, 0, H}, NFE, GRS);
    return NFE;
  };
  EXPECT_NEAR(gamma(0, 0)[2], 9.78, 0.001);
  EXPECT_NEAR(gamma(89, 0)[2], 9.83, 0.005);
  EXPECT_NEAR(gamma(45, 0)[4], -693, 1);  // arc seconds
  EXPECT_NEAR(gamma(89, 0)[4], -24.3, 0.1);
  EXPECT_GT(gamma(-45, 0)[4], 0);  // positive in the southern hemisphere
  EXPECT_EQ(gamma(0, 0)[4], 0);
  // The free-air gradient at 45 degrees: about 3.085e-6 s^-2, that is 0.3085 mGal/m.
  const double gradient = (gamma(45, 0)[2] - gamma(45, 1000)[2]) / 1000;
  EXPECT_NEAR(gradient, 3.085e-6, 0.002e-6);
}

}  // namespace
}  // namespace quendrill
