#include "core/Ellipsoid.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Constants.hpp"
#include "core/NormalGravity.hpp"

namespace quendrill {
namespace {

// Published constants of the level ellipsoids: GRS80 from Moritz (1980, 2000), Geodetic
// Reference System 1980, J. Geod. 74:128-133, tables; WGS84 from NIMA TR8350.2 (3rd ed.,
// 2000), tables 3.1-3.3 (J2 from C20 = -0.484166774985e-3).
struct Published {
  const Ellipsoid* ellipsoid;
  double inverse_f, J2, U0, gamma_equator, gamma_pole;
};
void PrintTo(const Published& p, std::ostream* os) { *os << p.ellipsoid->name; }

class LevelEllipsoid : public ::testing::TestWithParam<Published> {};

TEST_P(LevelEllipsoid, DerivedConstantsAndNormalGravityArePublished) {
  const Published& p = GetParam();
  const Ellipsoid& e = *p.ellipsoid;
  EXPECT_NEAR(1 / e.f, p.inverse_f, 2e-9);
  EXPECT_NEAR(e.J2, p.J2, 1e-14);
  EXPECT_NEAR(e.U0, p.U0, 1e-3);
  const NormalGravityField normal(e);
  EXPECT_NEAR(normal.field_at({0, 25, 0}).gamma, p.gamma_equator, 1e-10);
  EXPECT_NEAR(normal.field_at({90, 0, 0}).gamma, p.gamma_pole, 1e-10);
  EXPECT_NEAR(normal.field_at({-90, 0, 0}).gamma, p.gamma_pole, 1e-10);
  // The ellipsoid is a level surface: U = U0 on it at every latitude.
  for (const double B : {0.0, 30.0, 60.0, 90.0})
    EXPECT_NEAR(normal.field_at({B, 0, 0}).U, e.U0, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Systems, LevelEllipsoid,
                         ::testing::Values(Published{&grs80_ellipsoid(), 298.257222101, 108263e-8,
                                                     62636860.850, 9.7803267715, 9.8321863685},
                                           Published{&wgs84_ellipsoid(), 298.257223563,
                                                     0.484166774985e-3 * 2.2360679774997896,
                                                     62636851.7146, 9.7803253359, 9.8321849378}));

// Normal gravity is normal to the ellipsoid on it; above it the normal plumb line curves
// towards the pole: -gamma_north/|gamma| (GeographicLib 2.1.2's NormalGravity on WGS84:
// 0.171347" at 45 deg and 1 km, 1.716557" at 10 km, 0.148633" at 30 deg and 1 km).
TEST(NormalGravityVector, IsNormalOnTheEllipsoidAndCurvesAboveIt) {
  const NormalGravityField normal(wgs84_ellipsoid());
  for (const double B : {-75.0, -20.0, 0.0, 33.0, 89.0}) {
    const NormalField f = normal.field_at({B, 40, 0});
    EXPECT_NEAR(f.gamma_north, 0.0, 1e-14) << B;
    EXPECT_NEAR(f.gamma_up, -f.gamma, 1e-14) << B;
  }
  struct Case {
    double B, h, arcsec;
  };
  for (const Case c :
       {Case{45, 1000, 0.171347}, Case{45, 10000, 1.716557}, Case{30, 1000, 0.148633}}) {
    const NormalField f = normal.field_at({c.B, 0, c.h});
    EXPECT_NEAR(-f.gamma_north / f.gamma / RAD * 3600, c.arcsec, 1e-6) << c.B << " " << c.h;
  }
}

TEST(EllipsoidDescription, NamesTheDefiningConstants) {
  EXPECT_EQ(wgs84_ellipsoid().description(),
            "WGS84 (a = 6378137 m, 1/f = 298.257223563, J2 = 0.00108262982131, GM = "
            "3.986004418e+14 m^3/s^2, omega = 7.292115e-05 rad/s)");
  EXPECT_EQ(program_ellipsoid().name, "default");
}

}  // namespace
}  // namespace quendrill
