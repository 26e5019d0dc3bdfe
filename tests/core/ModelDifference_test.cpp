#include "core/ModelDifference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/Triangle.hpp"

namespace quendrill {
namespace {

struct Coefficients {
  std::vector<double> C, S, sC, sS;
};

// Degree N, every coefficient different (k and `seed` pick it).
Coefficients coefficients(int N, double seed) {
  Coefficients c;
  const std::size_t size = cnm_index(N, N) + 1;
  for (std::size_t k = 0; k < size; ++k) {
    c.C.push_back(std::sin(seed + static_cast<double>(k)) * 1e-7);
    c.S.push_back(std::cos(seed + 2.0 * static_cast<double>(k)) * 1e-7);
    c.sC.push_back(1e-11 * (1.0 + static_cast<double>(k)));
    c.sS.push_back(2e-11 * (1.0 + static_cast<double>(k)));
  }
  return c;
}

FieldCoefficients field(const Coefficients& c, int N, ModelScale scale, TideSystem tide,
                        const std::string& name) {
  FieldCoefficients f;
  f.name = name;
  f.N = N;
  f.C = c.C;
  f.S = c.S;
  f.sigma_C = c.sC;
  f.sigma_S = c.sS;
  f.C00 = 1.0;
  f.scale = scale;
  f.tide = tide;
  return f;
}

const ModelScale grace{3.9860044150e14, 6378136.3};
const ModelScale wgs{3.986004418e14, 6378137.0};

TEST(SubtractFields, AModelMinusItselfIsZero) {
  const Coefficients c = coefficients(6, 1.0);
  const FieldCoefficients f = field(c, 6, grace, TideSystem::zero_tide, "m.gfc");
  const FieldDifference d = subtract_fields(f, f);
  ASSERT_EQ(d.N, 6);
  for (std::size_t k = 0; k < d.C.size(); ++k) {
    EXPECT_EQ(d.C[k], 0.0) << k;
    EXPECT_EQ(d.S[k], 0.0) << k;
  }
  EXPECT_EQ(d.C00, 0.0);
  EXPECT_FALSE(d.tide_converted);
}

// The second model in another GM, radius and tide system: brought to the first's by the
// rescaling rule and the IERS permanent-tide term, evaluated here in long double.
TEST(SubtractFields, ReconcilesScaleAndTideSystemToTheFirstModels) {
  const int N1 = 5, N2 = 7;  // the difference stops at the lower degree
  const Coefficients a = coefficients(N1, 1.0), b = coefficients(N2, 4.0);
  const FieldDifference d = subtract_fields(field(a, N1, grace, TideSystem::zero_tide, "month"),
                                            field(b, N2, wgs, TideSystem::tide_free, "static"));
  ASSERT_EQ(d.N, N1);
  EXPECT_TRUE(d.tide_converted);
  EXPECT_EQ(d.tide, TideSystem::zero_tide);
  EXPECT_EQ(d.scale.GM, grace.GM);
  using LD = long double;
  const LD gm = static_cast<LD>(wgs.GM) / grace.GM, q = static_cast<LD>(wgs.radius) / grace.radius;
  const LD tide = static_cast<LD>(permanent_tide_A0) * permanent_tide_H0 * love_k20;
  for (int n = 1; n <= N1; ++n)
    for (int m = 0; m <= n; ++m) {
      const std::size_t k = cnm_index(n, m);
      const LD C2 = static_cast<LD>(b.C[k]) + (n == 2 && m == 0 ? tide : 0.0L);
      const LD factor = gm * std::pow(q, static_cast<LD>(n));
      EXPECT_NEAR(d.C[k], static_cast<double>(a.C[k] - C2 * factor), 1e-22) << n << " " << m;
      EXPECT_NEAR(d.S[k], static_cast<double>(a.S[k] - b.S[k] * factor), 1e-22) << n << " " << m;
      const LD sigma = std::hypot(static_cast<LD>(a.sC[k]), b.sC[k] * factor);
      EXPECT_NEAR(d.sigma_C[k], static_cast<double>(sigma), 1e-25) << n << " " << m;
    }
  // The tide term is about 4e-9 in C(2,0): far above the tolerance, so its sign counts.
  EXPECT_GT(std::fabs(static_cast<double>(tide)), 1e-9);
  EXPECT_NEAR(d.C00, 1.0 - wgs.GM / grace.GM, 1e-16);
}

struct Unreconciled {
  const char* name;
  TideSystem first, second;
  ModelScale second_scale;
  const char* message;
};
class SubtractRefused : public ::testing::TestWithParam<Unreconciled> {};

TEST_P(SubtractRefused, NamesWhatDiffers) {
  const Unreconciled& u = GetParam();
  const Coefficients c = coefficients(3, 2.0);
  try {
    subtract_fields(field(c, 3, grace, u.first, "month.gfc"),
                    field(c, 3, u.second_scale, u.second, "table.txt"));
    FAIL() << "no error";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(u.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, SubtractRefused,
    ::testing::Values(
        Unreconciled{"SecondStatesNoTideSystem", TideSystem::zero_tide, TideSystem::unknown, grace,
                     "month.gfc is in the zero_tide system but table.txt states no tide system"},
        Unreconciled{"FirstStatesNoTideSystem", TideSystem::unknown, TideSystem::tide_free, grace,
                     "table.txt is in the tide_free system but month.gfc states no tide system"},
        Unreconciled{"NoScale", TideSystem::unknown, TideSystem::unknown, ModelScale{0, 0},
                     "table.txt states no positive GM and reference radius"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrill
