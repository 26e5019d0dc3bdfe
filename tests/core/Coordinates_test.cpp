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

// Round trips geodetic -> Cartesian -> geodetic from the surface to 20000 km.
class RoundTrip : public ::testing::TestWithParam<std::tuple<double, double, double>> {};

TEST_P(RoundTrip, XyzBlhInvertsBlhXyz) {
  const auto [B, L, H] = GetParam();
  const GrsVector GRS = ellipsoid();
  Triple XYZ{}, BLH{};
  BLH_XYZ(GRS, Triple{0, B, L, H}, XYZ);
  XYZ_BLH(GRS, XYZ, BLH);
  EXPECT_NEAR(BLH[1], B, 1e-10);
  EXPECT_NEAR(BLH[3], H, 1e-4);
  double L360 = std::fmod(L, 360.0);
  if (L360 < 0) L360 += 360;
  EXPECT_GE(BLH[2], 0);
  EXPECT_LT(BLH[2], 360);
  EXPECT_NEAR(BLH[2], L360, 1e-10);
  // and through geocentric spherical coordinates
  Triple RLAT{}, back{};
  BLH_RLAT(GRS, Triple{0, B, L, H}, RLAT);
  RLAT_BLH(GRS, RLAT, back);
  EXPECT_NEAR(back[1], B, 1e-9);
  EXPECT_NEAR(back[3], H, 1e-4);
  Triple RLAT2{};
  XYZ_RLAT(GRS, XYZ, RLAT2);
  EXPECT_NEAR(RLAT2[1], RLAT[1], 1e-4);
  EXPECT_NEAR(RLAT2[2], RLAT[2], 1e-9);
  EXPECT_NEAR(RLAT2[3], L360, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Points, RoundTrip,
                         ::testing::Combine(::testing::Values(-89.9, -45.0, 0.0, 1e-7, 30.0, 89.9),
                                            ::testing::Values(-170.0, 0.0, 200.0, 359.0, 725.0),
                                            ::testing::Values(-400.0, 0.0, 8848.0, 1e5, 2e7)));

TEST(XyzBlh, AxisPlaneAndQuadrants) {
  const GrsVector GRS = ellipsoid();
  const double a = GRS[2];
  const double b = a * (1 - GRS[5]);
  struct Case {
    Triple XYZ;
    double B, L, H;
  };
  const Case cases[] = {
      {{0, 0, 0, b + 10}, 90, 0, 10},  // on the polar axis: never flipped to -90
      {{0, 0, 0, -b - 10}, -90, 0, 10},
      {{0, 1e-12, 0, 7e6}, 90, 0, 7e6 - b},  // within rounding of the axis
      {{0, a + 5, 0, 0}, 0, 0, 5},           // equatorial plane
      {{0, 0, -(a + 100), 0}, 0, 270, 100},
      {{0, -a, 0, 0}, 0, 180, 0},
      {{0, 0, 0, 0}, 90, 0, -b},  // the geocentre ends too
  };
  for (const Case& c : cases) {
    Triple BLH{};
    XYZ_BLH(GRS, c.XYZ, BLH);
    EXPECT_NEAR(BLH[1], c.B, 1e-12) << c.XYZ[1] << " " << c.XYZ[2] << " " << c.XYZ[3];
    EXPECT_NEAR(BLH[2], c.L, 1e-12);
    EXPECT_NEAR(BLH[3], c.H, 1e-6);
  }
  // X > 0 and Y < 0: longitude between 270 and 360
  Triple BLH{};
  XYZ_BLH(GRS, Triple{0, 4e6, -3e6, 3e6}, BLH);
  EXPECT_GT(BLH[2], 270);
  EXPECT_LT(BLH[2], 360);
  // Deep inside the Earth the iteration still ends with finite values.
  XYZ_BLH(GRS, Triple{0, 1e3, 2e3, 5e2}, BLH);
  EXPECT_TRUE(std::isfinite(BLH[1]) && std::isfinite(BLH[3]));
}

TEST(RlatXyz, SphericalToCartesian) {
  Triple XYZ{};
  RLAT_XYZ(Triple{0, 2, 0, 90}, XYZ);
  EXPECT_NEAR(XYZ[1], 0, 1e-15);
  EXPECT_NEAR(XYZ[2], 2, 1e-15);
  EXPECT_EQ(XYZ[3], 0);
  RLAT_XYZ(Triple{0, 3, -90, 0}, XYZ);
  EXPECT_NEAR(XYZ[3], -3, 1e-15);
}

TEST(RnlXyzd, LocalAxesToCartesian) {
  struct Case {
    Triple at, enu, xyz;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}},    // up at (0,0) is +X
      {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},    // east at (0,0) is +Y
      {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},    // north at the equator is +Z
      {{0, 0, 0, 90}, {0, 1, 0, 0}, {0, -1, 0, 0}},  // east at lambda 90 is -X
      {{0, 0, 90, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}},  // north at the pole points to -X
      {{0, 0, 90, 0}, {0, 0, 0, 2}, {0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    Triple out{};
    RNL_XYZD(c.at, c.enu, out);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(out[i], c.xyz[i], 1e-15);
  }
  Triple out{};
  RNL_XYZD(Triple{0, 0, 37, 123}, Triple{0, 3, 4, 12}, out);
  EXPECT_NEAR(std::hypot(out[1], out[2], out[3]), 13, 1e-14);  // a rotation keeps lengths
}

}  // namespace
}  // namespace quendrill
