#include "core/LargeArrays.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quendrill {
namespace {

// Tables from a few entries to several huge pages (heap and mapped storage, the boundary
// between them at 1 MB) come zeroed, hold what is written to every entry, and are released
// by their owner; the mapped ones are aligned to 2 MB.
TEST(PageArray, ZeroedWritableAndAlignedWhereMapped) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, huge / 16 - 1,
                              huge / 16, huge / 8 + 3, 5 * huge / 8 + 1}) {
    PageArray a = page_array(n);
    ASSERT_NE(a.get(), nullptr) << n;
    double* p = a.get();
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0.0) << n << " at " << i;
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<double>(i) + 0.5;
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], static_cast<double>(i) + 0.5) << n;
    if (n * sizeof(double) >= huge / 2) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % huge, 0u) << n;
    }
  }
  // Many in turn: each is given back (no growth of the mapped storage).
  for (int k = 0; k < 64; ++k) {
    PageArray a = page_array(huge / 4);
    a[huge / 4 - 1] = k;
    EXPECT_EQ(a[huge / 4 - 1], k);
  }
}

TEST(PageArray, SizeBeyondMemoryIsBadAlloc) {
  EXPECT_THROW(page_array(SIZE_MAX / 4), std::bad_alloc);
  EXPECT_THROW(page_array(SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(page_array((std::size_t{1} << 48) / sizeof(double)), std::bad_alloc);  // 256 TB
}

}  // namespace
}  // namespace quendrill
