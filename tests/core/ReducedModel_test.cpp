#include "core/ReducedModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Triangle.hpp"

namespace quendrill {
namespace {

// A model of degree `degree` whose every coefficient differs from every other.
std::pair<std::vector<double>, std::vector<double>> model_of_degree(int degree) {
  const std::size_t size = cnm_index(degree, degree) + 1;
  std::vector<double> C(size), S(size);
  for (std::size_t k = 0; k < size; ++k) {
    C[k] = std::sin(1.0 + static_cast<double>(k)) * 1e-6;
    S[k] = std::cos(2.0 + static_cast<double>(k)) * 1e-6;
  }
  return {C, S};
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class ReduceByMove : public ::testing::TestWithParam<std::tuple<int, int>> {};  // (degree, N)

// Handing the vectors over gives the model that copying them gives, bit for bit, holding
// degree max(N, 80) and nothing of the degrees above N.
TEST_P(ReduceByMove, EqualsTheCopyAndDropsTheDegreesAboveN) {
  const auto [degree, N] = GetParam();
  auto [C, S] = model_of_degree(degree);
  const ModelScale scale{3.986004418e14, 6378137.0};
  const ReducedModel copied = reduce(std::span<const double>(C), std::span<const double>(S), N,
                                     scale, program_ellipsoid(), 1e-9);
  const ReducedModel moved =
      reduce(std::move(C), std::move(S), N, scale, program_ellipsoid(), 1e-9);
  EXPECT_TRUE(same_bits(copied.C, moved.C));
  EXPECT_TRUE(same_bits(copied.S, moved.S));
  const int top = std::max(N, 80);
  EXPECT_EQ(moved.C.size(), cnm_index(top, top) + 1);
  EXPECT_EQ(moved.S.size(), moved.C.size());
  for (std::size_t k = cnm_index(N, N) + 1; k < moved.S.size(); ++k) {
    ASSERT_EQ(moved.S[k], 0.0) << "entry " << k << " lies above degree " << N;
  }
  EXPECT_NE(moved.S[cnm_index(N, N)], 0.0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Degrees, ReduceByMove, ::testing::Values(
    std::tuple{10, 10},      // below the normal field's degree 80
    std::tuple{200, 200},    // the whole model
    std::tuple{200, 150},    // most of it: the vectors are cut and kept
    std::tuple{200, 90},     // a small part: copied out of the large vectors
    std::tuple{200, 3}));
// clang-format on

}  // namespace
}  // namespace quendrill
