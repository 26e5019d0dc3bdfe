#include "engine/FourierRow.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Constants.hpp"
#include "core/Elements.hpp"
#include "core/Triangle.hpp"
#include "engine/LumpedSums.hpp"
#include "support/SyntheticModel.hpp"

namespace quendrill {

// Elements in test names and messages by their names (argument-dependent lookup finds it
// beside Element).
void PrintTo(Element e, std::ostream* os) { *os << element_name(e); }

namespace {

bool same_bits(const FourierRow& a, const FourierRow& b) {
  if (a.N != b.N || std::bit_cast<std::uint64_t>(a.r) != std::bit_cast<std::uint64_t>(b.r) ||
      a.gamma != b.gamma || a.phi_deg != b.phi_deg || a.pole != b.pole)
    return false;
  for (int j = 0; j < row_series; ++j)
    for (int m = 0; m <= a.N; ++m)
      if (std::bit_cast<std::uint64_t>(a.A[j][m]) != std::bit_cast<std::uint64_t>(b.A[j][m]) ||
          std::bit_cast<std::uint64_t>(a.B[j][m]) != std::bit_cast<std::uint64_t>(b.B[j][m]))
        return false;
  return true;
}

// The same for rows that hold only some series: those they hold.
bool same_held_bits(const FourierRow& a, const FourierRow& b) {
  if (a.series != b.series || a.N != b.N || a.pole != b.pole ||
      std::bit_cast<std::uint64_t>(a.r) != std::bit_cast<std::uint64_t>(b.r))
    return false;
  for (int j = 0; j < series_count; ++j) {
    if (!(a.series & series_bit(j))) continue;
    for (int m = 0; m < series_orders(a, j); ++m)
      if (std::bit_cast<std::uint64_t>(a.A[j][m]) != std::bit_cast<std::uint64_t>(b.A[j][m]) ||
          std::bit_cast<std::uint64_t>(a.B[j][m]) != std::bit_cast<std::uint64_t>(b.B[j][m]))
        return false;
  }
  return true;
}

// The console program's nine elements at the longitude lambda of the row.
std::array<double, 9> elements_at(const FourierRow& row, double lambda_deg) {
  std::array<double, series_count> S{};
  evaluate_row_direct(row, lambda_deg, S);
  FieldAtPoint field = row_field(row);
  set_series(field, S);
  std::array<double, 9> values{};
  for (int k = 0; k < 9; ++k) values[k] = element_info(console_elements()[k]).formula(field);
  return values;
}

// Reference: the Fourier series written out, S_j = sum_m A_j[m] cos(m l) + B_j[m] sin(m l),
// for rows with a single non-zero coefficient per series.
TEST(FourierRow, DirectEvaluationSumsEachSeries) {
  FourierRow row;
  row.N = 4;
  for (int j = 0; j < row_series; ++j) row.A[j].assign(5, 0.0), row.B[j].assign(5, 0.0);
  for (int j = 0; j < row_series; ++j) {
    row.A[j][j % 5] = 1.5 + j;
    row.B[j][(j + 2) % 5] = -0.25 * j;
  }
  for (const double lambda : {0.0, 33.0, -120.5, 359.0, 725.0}) {
    std::array<double, series_count> S{};
    evaluate_row_direct(row, lambda, S);
    for (int j = 0; j < row_series; ++j) {
      const double expected = (1.5 + j) * std::cos((j % 5) * lambda * RAD) +
                              (-0.25 * j) * std::sin(((j + 2) % 5) * lambda * RAD);
      EXPECT_NEAR(S[j], expected, 1e-14) << "series " << j << " at " << lambda;
    }
  }
}

// Closed forms for a model of one coefficient C(n,m) or S(n,m): T and its radial
// derivatives are (GM/r)(a/r)^n times 1, -(n+1)/r, (n+1)(n+2)/r^2, so
// delta g / Delta g = (n+1)/(n-1) and T_zz / delta g = (n+2)/r (in E per mGal, 1e4/m);
// a zonal term has no east-west deflection; Laplace's equation holds.
struct SingleTerm {
  int n, m;
  bool sine;
};
void PrintTo(const SingleTerm& t, std::ostream* os) {
  *os << (t.sine ? 'S' : 'C') << '(' << t.n << ',' << t.m << ')';
}
class RowOfOneCoefficient : public ::testing::TestWithParam<SingleTerm> {};

TEST_P(RowOfOneCoefficient, ElementsFollowTheRadialFactors) {
  const auto [n, m, sine] = GetParam();
  ReducedModel model = make_synthetic_model(12);
  std::fill(model.C.begin(), model.C.end(), 0.0);
  std::fill(model.S.begin(), model.S.end(), 0.0);
  (sine ? model.S : model.C)[cnm_index(n, m)] = 1e-6;
  const FourierRowBuilder builder(model);
  for (const double B : {-71.5, 3.25, 48.0}) {
    FourierRow row;
    builder.build(B, 850.0, row);
    const auto G = elements_at(row, 17.0);
    ASSERT_GT(std::fabs(G[1]), 1e-9);
    EXPECT_NEAR(G[2] / G[1], (n + 1.0) / (n - 1.0), 1e-13);
    EXPECT_NEAR(G[5] / G[2], (n + 2.0) / row.r * 10000, 1e-13 * (n + 2.0) / row.r * 10000);
    if (m == 0) {
      EXPECT_EQ(G[4], 0.0);
    }
    const double scale = std::fabs(G[5]) + std::fabs(G[6]) + std::fabs(G[7]);
    EXPECT_NEAR(G[8], 0.0, 1e-14 * scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, RowOfOneCoefficient,
                         ::testing::Values(SingleTerm{2, 0, false}, SingleTerm{5, 3, false},
                                           SingleTerm{7, 7, true}, SingleTerm{12, 1, true}));

// A row does not depend on the rows built with it in one pass (lanes, padding of the last
// pass, poles among them), nor on the builder (pair, batch or single), bit for bit.
TEST(FourierRow, RowsBuiltTogetherEqualRowsBuiltAlone) {
  const ReducedModel model = make_synthetic_model(150);
  const FourierRowBuilder builder(model);
  const std::vector<double> B{12.5, -12.5, 90, -90, 0, 45.25, 89.9999, -3, 60, 61, -88};
  const std::vector<double> H{0, 0, 10, 10, 0, 3000, 0, -400, 250000, 5, 1};
  std::vector<FourierRow> together(B.size());
  builder.build(B, H, together);
  for (std::size_t k = 0; k < B.size(); ++k) {
    FourierRow alone;
    builder.build(B[k], H[k], alone);
    EXPECT_TRUE(same_bits(together[k], alone)) << "row " << k;
  }
  // A builder of its own gives the same rows.
  FourierRow alone;
  FourierRowBuilder(model).build(45.25, 3000, alone);
  EXPECT_TRUE(same_bits(alone, together[5]));
}

// At a pole the east-west deflection and T_yy are the limits reached along the meridian
// lambda: compared with a row 1 cm from the pole (colatitude 1.7e-9 rad), where the
// ordinary formulas still hold and differ from the limit by terms of the order of the
// colatitude.
TEST(FourierRow, PolesHoldTheLimitsAlongTheMeridian) {
  const ReducedModel model = make_synthetic_model(300);
  const FourierRowBuilder builder(model);
  for (const double B : {90.0, -90.0}) {
    FourierRow pole, near;
    builder.build(B, 0, pole);
    builder.build(B > 0 ? B - 1e-7 : B + 1e-7, 0, near);
    ASSERT_TRUE(pole.pole);
    ASSERT_FALSE(near.pole);
    for (const double lambda : {0.0, 75.0, 200.0}) {
      // Approach the pole along the meridian lambda: the near point lies on it.
      const auto at_pole = elements_at(pole, lambda);
      const auto close = elements_at(near, lambda);
      for (int k = 0; k < 9; ++k) {
        ASSERT_TRUE(std::isfinite(at_pole[k]));
        const double scale =
            k >= 5 ? std::fabs(close[5]) + std::fabs(close[6]) : std::fabs(close[k]);
        EXPECT_NEAR(at_pole[k], close[k], 1e-5 * scale + 1e-9)
            << "element " << k << " at B " << B << " lambda " << lambda;
      }
    }
  }
}

// The builder runs the fastest variant of its Legendre pass that the processor offers
// (x86-64-v4 with AVX-512 here); the same sums compiled here for the baseline instruction
// set (SSE2) give the same bits: no fused multiply-add, no reassociation.
TEST(FourierRow, EveryInstructionSetGivesTheSameBits) {
  const ReducedModel model = make_synthetic_model(400);
  const FourierRowBuilder builder(model);
  const std::vector<double> B{0, 21.5, -45, 66.6, -80, 88.9, 90, -30};
  const std::vector<double> H(B.size(), 120.0);
  std::vector<FourierRow> rows(B.size());
  builder.build(B, H, rows);

  const auto tables = ColumnTables::of_degree(model.max_degree);
  const std::vector<double> cs = order_major_coefficients(model, *tables);
  std::vector<double> q(static_cast<std::size_t>(model.max_degree + 1) * legendre_lanes);
  Lanes t{}, u{};
  std::vector<std::vector<double>> sums(2 * legendre_lanes * summed_series,
                                        std::vector<double>(model.max_degree + 1));
  std::vector<double*> out;
  for (auto& s : sums) out.push_back(s.data());
  for (int l = 0; l < legendre_lanes; ++l) {
    lane_arguments(rows[l].phi_deg, t[l], u[l]);
    radial_factors(model.ellipsoid.a, rows[l].r, model.max_degree, l, q.data());
  }
  LumpedSums visit{*tables, cs.data(), q.data(), out.data()};
  legendre_sweep(*tables, t, u, visit);
  for (int l = 0; l < legendre_lanes; ++l)
    for (int j = 0; j < summed_series; ++j)
      for (int m = 0; m <= model.max_degree; ++m) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(rows[l].A[j][m]),
                  std::bit_cast<std::uint64_t>(sums[2 * (l * summed_series + j)][m]))
            << "lane " << l << " series " << j << " order " << m;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(rows[l].B[j][m]),
                  std::bit_cast<std::uint64_t>(sums[2 * (l * summed_series + j) + 1][m]))
            << "lane " << l << " series " << j << " order " << m;
      }
}

// Rows at -phi made in the Legendre pass of those at +phi have the bits of rows built
// alone, also where the sectorial functions start below the range of doubles (from order
// 40 at 89.99 degrees to order 450 at 61.25 degrees), for every set of sums a pass can
// form, at the poles and the equator.
class MirroredBuild : public ::testing::TestWithParam<std::vector<Element>> {};

const ReducedModel& model_1200() {
  static const ReducedModel model = make_synthetic_model(1200);
  return model;
}

TEST_P(MirroredBuild, GivesTheBitsOfRowsBuiltAlone) {
  const ReducedModel& model = model_1200();
  const FourierRowBuilder builder(model, row_request(GetParam()));
  const std::vector<double> B{0, 0.5, 33, 61.25, 80, 88.9, 89.99, 90};
  const std::vector<double> H(B.size(), 350.0);
  std::vector<double> south(B.size());
  for (std::size_t k = 0; k < B.size(); ++k) south[k] = -B[k];
  std::vector<FourierRow> rows(B.size()), mirrors(B.size()), alone(B.size());
  builder.build(B, H, rows, mirrors);
  builder.build(south, H, alone);
  for (std::size_t k = 0; k < B.size(); ++k) {
    ASSERT_EQ(mirrors[k].series, alone[k].series);
    for (int j = 0; j < series_count; ++j) {
      if (!(alone[k].series & series_bit(j))) continue;
      for (int m = 0; m < series_orders(alone[k], j); ++m) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(mirrors[k].A[j][m]),
                  std::bit_cast<std::uint64_t>(alone[k].A[j][m]))
            << "B " << south[k] << " series " << j << " order " << m;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(mirrors[k].B[j][m]),
                  std::bit_cast<std::uint64_t>(alone[k].B[j][m]))
            << "B " << south[k] << " series " << j << " order " << m;
      }
    }
  }
}

// Rows built 27 at a time (four lane groups, the last padded; groups evaluated two side by
// side for the values alone) have the bits of rows built one by one, mirrors
// too: here one group starts every order below the range of doubles where its neighbour
// does not, so that the two recursions of a pair enter the common stretch at different
// degrees, and another mixes both kinds of lanes.
TEST_P(MirroredBuild, GroupsOfRowsHaveTheBitsOfRowsBuiltOneByOne) {
  const ReducedModel& model = model_1200();
  const FourierRowBuilder builder(model, row_request(GetParam()));
  const std::vector<double> B{0.5,   3,    7,  12,    18,   25,    31,   37,      // low
                              89.99, 88.9, 87, 85.5,  84,   82.25, 80.5, 79,      // high
                              0,     90,   45, 61.25, 88.9, 5,     89.5, 70.125,  // mixed
                              33,    86,   2};                                    // padded
  const std::vector<double> H(B.size(), 350.0);
  std::vector<FourierRow> rows(B.size()), mirrors(B.size());
  builder.build(B, H, rows, mirrors);
  for (std::size_t k = 0; k < B.size(); ++k) {
    FourierRow alone, south;
    builder.build(B[k], H[k], alone);
    builder.build(-B[k], H[k], south);
    EXPECT_TRUE(same_held_bits(rows[k], alone)) << "B " << B[k];
    EXPECT_TRUE(same_held_bits(mirrors[k], south)) << "B " << -B[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Sums, MirroredBuild,
                         ::testing::Values(std::vector<Element>{Element::height_anomaly_ell},
                                           std::vector<Element>{Element::gravity_anomaly_sa},
                                           std::vector<Element>{Element::xi, Element::eta},
                                           std::vector<Element>{Element::gravity_disturbance_north},
                                           std::vector<Element>{Element::T_xx, Element::T_yy},
                                           std::vector<Element>{Element::T_xy, Element::T_xz,
                                                                Element::T_yz}));

TEST(FourierRow, BelowDegreeTwoEverythingIsZero) {
  for (const int N : {0, 1}) {
    ReducedModel model = make_synthetic_model(N);
    model.C[1] = model.C[2] = model.S[2] = 0.5;  // degree 1 is never summed
    FourierRow row;
    FourierRowBuilder(model).build(30, 0, row);
    EXPECT_EQ(row.N, N);
    const auto G = elements_at(row, 40);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(G[k], 0.0) << "element " << k;
  }
}

}  // namespace
}  // namespace quendrill
