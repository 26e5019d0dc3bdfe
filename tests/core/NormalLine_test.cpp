#include "core/NormalLine.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Ellipsoid.hpp"

namespace quendrill {
namespace {

struct LineCase {
  double B, h;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << "B=" << c.B << " h=" << c.h; }
class NormalLineAt : public ::testing::TestWithParam<LineCase> {};

// The interpolated potential and gravity along the normal against the normal field's own
// sums at Q, inside the reach and beyond it (evaluated directly there); the solution of
// U(h - zeta) - U(h) = dU puts Q where the direct sums give dU.
TEST_P(NormalLineAt, FollowsTheNormalField) {
  const auto [B, h] = GetParam();
  const NormalGravityField field(wgs84_ellipsoid());
  const NormalLine line(field, B, h);
  const double U = field.field_at({B, 0, h}).U;
  for (const double zeta : {-250.0, -107.3, -0.5, 0.0, 3.25, 88.0, 256.0, -900.0, 1500.0}) {
    const NormalField Q = field.field_at({B, 0, h - zeta});
    EXPECT_NEAR(line.potential_drop(zeta), Q.U - U, 2e-8) << zeta;
    EXPECT_NEAR(line.gamma_at(zeta), Q.gamma, 2e-14) << zeta;  // 2e-15 of gamma
  }
  for (const double dU : {-1100.0, -250.0, 0.0, 1e-3, 500.0, 9000.0}) {
    const double zeta = line.solve(dU);
    EXPECT_NEAR(field.field_at({B, 0, h - zeta}).U - U, dU, 1e-7) << dU;
  }
  // The free-air gradient of normal gravity, -0.3086 mGal/m near the ellipsoid, by a
  // central difference of the direct sums over +-1 m.
  const double gradient =
      (field.field_at({B, 0, h + 1}).gamma - field.field_at({B, 0, h - 1}).gamma) / 2;
  EXPECT_NEAR(line.gamma_gradient(), gradient, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Lines, NormalLineAt,
                         ::testing::Values(LineCase{0, 0}, LineCase{45.5, 1000},
                                           LineCase{-89.9, 8848}, LineCase{90, 0},
                                           LineCase{-30, 400000}, LineCase{60, -400}));

}  // namespace
}  // namespace quendrill
