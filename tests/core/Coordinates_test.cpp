#include "core/Coordinates.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Constants.hpp"
#include "core/Ellipsoid.hpp"
#include "core/NormalGravity.hpp"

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

TEST(BlhRlat, SpecialPoints) {
  const GrsVector GRS = ellipsoid();
  const double b = GRS[2] * (1 - GRS[5]);
  Triple RLAT{};
  BLH_RLAT(GRS, Triple{0, 0, 25, 0}, RLAT);
  EXPECT_NEAR(RLAT[1], GRS[2], 1e-9);  // equator: r = a
  EXPECT_EQ(RLAT[2], 0);
  EXPECT_EQ(RLAT[3], 25);
  BLH_RLAT(GRS, Triple{0, 90, 0, 0}, RLAT);
  EXPECT_NEAR(RLAT[1], b, 1e-9);  // pole: r = b
  EXPECT_EQ(RLAT[2], 90);
  BLH_RLAT(GRS, Triple{0, -90, 0, 100}, RLAT);
  EXPECT_NEAR(RLAT[1], b + 100, 1e-9);
  EXPECT_EQ(RLAT[2], -90);
  // Away from the equator and the poles the geocentric latitude is smaller in magnitude:
  // by 0.1924 degrees at 45 (H&M eq. 6-7a: tan(phi) = (1 - e^2) tan(B)).
  BLH_RLAT(GRS, Triple{0, 45, 0, 0}, RLAT);
  EXPECT_NEAR(45 - RLAT[2], 0.19242, 1e-5);
  const double e2 = (2 - GRS[5]) * GRS[5];
  EXPECT_NEAR(std::tan(RLAT[2] * RAD), (1 - e2) * std::tan(45 * RAD), 1e-15);
  BLH_RLAT(GRS, Triple{0, -30, 0, 0}, RLAT);
  EXPECT_GT(RLAT[2], -30);
  // The longitude passes through untouched.
  for (const double L : {-60.0, 370.0, 1e-300}) {
    BLH_RLAT(GRS, Triple{0, 10, L, 0}, RLAT);
    EXPECT_EQ(RLAT[3], L);
  }
}

// Geocentric radius and latitude against the closed form in long double, from the
// Cartesian coordinates X, Z = ((N + H) cos B, (N (1 - e^2) + H) sin B) of the geodetic
// point (H&M eqs. 5-3), from below the sea to 20000 km.
class GeocentricClosedForm : public ::testing::TestWithParam<std::tuple<double, double>> {};

TEST_P(GeocentricClosedForm, AgreesWithTheCartesianForm) {
  const auto [B, H] = GetParam();
  const GrsVector GRS = ellipsoid();
  Triple RLAT{};
  BLH_RLAT(GRS, Triple{0, B, 33, H}, RLAT);
  const long double pi_l = 3.141592653589793238462643383279502884L;
  const long double a = GRS[2], f = GRS[5], e2 = (2 - f) * f;
  const long double b = B * pi_l / 180, s = std::sin(b);
  const long double N = a / std::sqrt(1 - e2 * s * s);
  const long double X = (N + H) * std::cos(b), Z = (N * (1 - e2) + H) * s;
  EXPECT_NEAR(RLAT[1], static_cast<double>(std::sqrt(X * X + Z * Z)), 1e-8 * (1 + H / 1e7));
  EXPECT_NEAR(RLAT[2], static_cast<double>(std::atan2(Z, X) * 180 / pi_l), 1e-13);
  EXPECT_EQ(RLAT[3], 33);
}

INSTANTIATE_TEST_SUITE_P(Points, GeocentricClosedForm,
                         ::testing::Combine(::testing::Values(-89.9, -45.0, 0.0, 1e-7, 30.0, 89.9),
                                            ::testing::Values(-400.0, 0.0, 8848.0, 1e5, 2e7)));

// The typed form gives the routine's values.
TEST(Geocentric, SameAsBlhRlat) {
  Triple RLAT{};
  BLH_RLAT(ellipsoid(), Triple{0, 47.5, -122.25, 150}, RLAT);
  const Geocentric g = to_geocentric(program_ellipsoid(), Geodetic{47.5, -122.25, 150});
  EXPECT_EQ(g.r_m, RLAT[1]);
  EXPECT_EQ(g.lat_deg, RLAT[2]);
  EXPECT_EQ(g.lon_deg, RLAT[3]);
}

}  // namespace
}  // namespace quendrill
