#include "core/Triangle.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <tuple>

namespace quendrill {
namespace {

// Reference: the sizes in 128-bit arithmetic, which cannot overflow for any int degree.
unsigned __int128 wide_alloc(int N) {
  const unsigned __int128 n = static_cast<unsigned __int128>(static_cast<std::int64_t>(N) + 2);
  return n * n + 1;
}
unsigned __int128 wide_index(int n, int m) {
  const unsigned __int128 w = static_cast<unsigned __int128>(n);
  return w * (w + 1) / 2 + static_cast<unsigned>(m);
}

// Regression: triangle_alloc(2147483647) overflowed int (UBSan, `grid --max-degree
// 2147483647` with a native model) and gave a small size for a huge degree.
static_assert(triangle_alloc(INT_MAX) == (std::size_t{1} << 62) + (std::size_t{1} << 32) + 2);
static_assert(cnm_index(INT_MAX, INT_MAX) ==
              std::size_t{INT_MAX} * (std::size_t{INT_MAX} + 1) / 2 + INT_MAX);

class TriangleSizes : public ::testing::TestWithParam<std::tuple<int, int>> {};  // (n, m)

TEST_P(TriangleSizes, AreFormedWithoutOverflow) {
  const auto [n, m] = GetParam();
  EXPECT_TRUE(static_cast<unsigned __int128>(triangle_alloc(n)) == wide_alloc(n)) << n;
  EXPECT_TRUE(static_cast<unsigned __int128>(cnm_index(n, m)) == wide_index(n, m)) << n << "," << m;
  EXPECT_EQ(pnm_index(n, m), cnm_index(n, m) + 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Degrees, TriangleSizes, ::testing::Values(
    std::tuple{0, 0}, std::tuple{360, 17}, std::tuple{2190, 2190}, std::tuple{50000, 1},
    std::tuple{46340, 46340},          // n(n+1) just above 2^31: overflowed in int
    std::tuple{65535, 65535},          // (n+2)^2 above 2^32: overflowed in 32-bit unsigned
    std::tuple{INT_MAX - 2, 0}, std::tuple{INT_MAX, INT_MAX}));
// clang-format on

// Every (n, m) of degree n <= N has its own slot, degree-major, orders ascending, and the
// console program's arrays hold them all (their slot 0 unused).
TEST(Triangle, SlotsFollowOneAnotherAndFitTheAllocation) {
  for (const int N : {0, 1, 2, 10, 360}) {
    std::size_t expected = 0;
    for (int n = 0; n <= N; ++n)
      for (int m = 0; m <= n; ++m) ASSERT_EQ(cnm_index(n, m), expected++) << n << "," << m;
    EXPECT_LT(pnm_index(N, N), triangle_alloc(N));
  }
}

}  // namespace
}  // namespace quendrill
