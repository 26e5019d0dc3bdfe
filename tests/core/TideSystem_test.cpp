#include "core/TideSystem.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/Constants.hpp"

namespace quendrill {
namespace {

constexpr TideSystem systems[] = {TideSystem::tide_free, TideSystem::zero_tide,
                                  TideSystem::mean_tide};

// A change of tide system and the way back return every bit of C(2,0), for every pair of
// systems and C20 values of real models (EGM96 tide free, EGM2008 zero tide, GRS80's normal
// field, GOCE-era values) and one far from them.
TEST(TideConversion, ForthAndBackIsExactToTheLastBit) {
  for (const double C20 : {-4.84165371736e-4, -4.84169317366974e-4, -4.84166774985e-4,
                           -4.841694573200e-4, -4.8416e-4, 1.0e-3}) {
    for (const TideSystem from : systems)
      for (const TideSystem to : systems) {
        const double there = convert_C20(C20, from, to);
        const double back = convert_C20(there, to, from);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(C20))
            << C20 << " " << tide_system_name(from) << " -> " << tide_system_name(to);
        if (from == to) {
          EXPECT_EQ(there, C20);
        }
      }
  }
}

// IERS Conventions (2010), sec. 6.2.2: A0 = 1/(R sqrt(4 pi)) with R = 6378136.6 m;
// zero tide - tide free = A0 H0 k20, mean tide - zero tide = A0 H0 (the direct term).
TEST(TideConversion, OffsetsAreTheIersProducts) {
  EXPECT_NEAR(permanent_tide_A0, 1 / (6378136.6 * std::sqrt(4 * pi)), 1e-12);
  EXPECT_NEAR(C20_change(TideSystem::tide_free, TideSystem::zero_tide), -4.2007e-9, 1e-13);
  EXPECT_NEAR(C20_change(TideSystem::zero_tide, TideSystem::mean_tide), -1.39141e-8, 1e-13);
  EXPECT_DOUBLE_EQ(C20_change(TideSystem::tide_free, TideSystem::mean_tide),
                   C20_change(TideSystem::tide_free, TideSystem::zero_tide) +
                       C20_change(TideSystem::zero_tide, TideSystem::mean_tide));
}

// Ekman (1989): the mean-tide geoid lies 9.9 - 29.6 sin^2(phi) cm above the zero-tide one.
TEST(PermanentTide, DirectTermOfHeightsIsEkmans) {
  for (const double B : {-90.0, -35.26, 0.0, 20.0, 45.0, 90.0}) {
    const double s = std::sin(B * RAD);
    EXPECT_NEAR(permanent_tide_height(B), 0.099 - 0.296 * s * s, 0.002) << B;
  }
  // Zero where P2(sin phi) vanishes, sin^2 phi = 1/3.
  EXPECT_NEAR(permanent_tide_height(std::asin(std::sqrt(1 / 3.0)) / RAD), 0.0, 1e-15);
}

TEST(TideSystemNames, AreIcgemsAnyCase) {
  EXPECT_EQ(parse_tide_system("tide_free"), TideSystem::tide_free);
  EXPECT_EQ(parse_tide_system("Zero_Tide"), TideSystem::zero_tide);
  EXPECT_EQ(parse_tide_system("mean_tide"), TideSystem::mean_tide);
  EXPECT_EQ(parse_tide_system("unknown"), TideSystem::unknown);
  EXPECT_EQ(parse_tide_system("tide-free"), std::nullopt);
  EXPECT_EQ(tide_system_name(TideSystem::zero_tide), "zero_tide");
}

}  // namespace
}  // namespace quendrill
