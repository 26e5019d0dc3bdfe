#include "grid/RowSynthesis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

namespace quendrill {
namespace {

// Series with random coefficients of decreasing size for every j.
FourierRow random_row(int N, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  FourierRow row;
  row.N = N;
  for (int j = 0; j < row_series; ++j) {
    row.A[j].resize(static_cast<std::size_t>(N) + 1);
    row.B[j].resize(static_cast<std::size_t>(N) + 1);
    for (int m = 0; m <= N; ++m) {
      row.A[j][m] = u(gen) / (m + 1);
      row.B[j][m] = m == 0 ? 0 : u(gen) / (m + 1);
    }
  }
  return row;
}

// Reference: the direct sum in long double, the angle reduced to one turn in long double.
long double direct_sum(const FourierRow& row, int j, double lambda_deg) {
  long double sum = 0;
  const long double rad = 3.14159265358979323846264338327950288L / 180;
  for (int m = 0; m <= row.N; ++m) {
    const long double angle = std::fmod(m * static_cast<long double>(lambda_deg), 360.0L) * rad;
    sum += row.A[j][m] * std::cos(angle) + row.B[j][m] * std::sin(angle);
  }
  return sum;
}

struct RowCase {
  const char* R;
  const char* I;
  bool pixel;
  int N;
  bool fft;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel" : "") << " N=" << c.N;
}

class RowSynthesisAgrees : public ::testing::TestWithParam<RowCase> {};

// Every node of the row against the direct sum, to rounding: 64 eps of sum |A|+|B|.
TEST_P(RowSynthesisAgrees, WithTheDirectSumAtEveryNode) {
  const RowCase& c = GetParam();
  const GridGeometry grid(parse_region(c.R), parse_increment(c.I), c.pixel);
  const RowSynthesis synthesis(grid, c.N);
  EXPECT_EQ(fft_length(grid, c.N) > 0, c.fft);
  const FourierRow row = random_row(c.N, 7u + c.N);
  auto ws = synthesis.make_workspace();
  std::vector<double> S(static_cast<std::size_t>(row_series) * grid.nx());
  synthesis.evaluate(row, *ws, S);
  for (int j = 0; j < row_series; ++j) {
    double scale = 0;
    for (int m = 0; m <= c.N; ++m) scale += std::fabs(row.A[j][m]) + std::fabs(row.B[j][m]);
    for (int i = 0; i < grid.nx(); ++i) {
      const double ref = static_cast<double>(direct_sum(row, j, grid.lon(i)));
      ASSERT_NEAR(S[static_cast<std::size_t>(j) * grid.nx() + i], ref, 64 * 2.2e-16 * scale)
          << "series " << j << " lon " << grid.lon(i);
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, RowSynthesisAgrees, ::testing::Values(
    RowCase{"g",                 "1",     false, 100, true},   // L = 360 >= 2N+1
    RowCase{"d",                 "1",     true,  179, true},   // pixel, L = 2N+2
    RowCase{"-180/180/-1/1",     "5/1",   false, 100, true},   // L = 72 < 2N+1: folded orders
    RowCase{"0/360/0/1",         "8/1",   true,  60,  true},   // odd L = 45
    RowCase{"170/190/-1/1",      "0.25",  false, 200, true},   // regional: FFT of the parallel,
    RowCase{"-10.3/12.1/0/1",    "0.1",   true,  300, true},   //   cheaper than the rotation
    RowCase{"0/359/0/1",         "1",     false, 90,  true},   // nearly, not quite global
    RowCase{"-10.3/12.1/0/1",    "0.07",  true,  300, false},  // 0.07 does not divide 360
    RowCase{"179.5/180.5/0/1",   "1m/1",  false, 40,  false},  // dateline, rotation cheaper
    RowCase{"0/1/0/1",           "1",     true,  50,  false}));  // a single node
// clang-format on

// Threads evaluate rows with their own workspaces: the same row gives the same bits in a
// reused workspace as in a fresh one.
TEST(RowSynthesis, ReusedWorkspaceGivesTheSameBits) {
  for (const char* R : {"g", "10/40/0/1"}) {
    const GridGeometry grid(parse_region(R), parse_increment("0.5"), false);
    const RowSynthesis synthesis(grid, 120);
    auto ws = synthesis.make_workspace();
    std::vector<double> S1(static_cast<std::size_t>(row_series) * grid.nx()), S2 = S1;
    synthesis.evaluate(random_row(120, 1), *ws, S1);
    synthesis.evaluate(random_row(120, 2), *ws, S2);
    synthesis.evaluate(random_row(120, 1), *ws, S2);
    auto fresh = synthesis.make_workspace();
    std::vector<double> S3 = S1;
    synthesis.evaluate(random_row(120, 1), *fresh, S3);
    EXPECT_EQ(S1, S2) << R;
    EXPECT_EQ(S1, S3) << R;
  }
}

}  // namespace
}  // namespace quendrill
