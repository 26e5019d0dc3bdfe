// Sizes as people write them, sizes for people, and triangles of pairs in 64 bits.
#include "formats/MemoryBudget.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace quendrill {
namespace {

struct SizeCase {
  const char* text;
  std::optional<std::uint64_t> bytes;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseMemorySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParseMemorySize, DecimalAndBinaryUnits) {
  EXPECT_EQ(parse_memory_size(GetParam().text), GetParam().bytes) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ParseMemorySize,
    ::testing::Values(SizeCase{"800000", 800000}, SizeCase{"4G", 4000000000},
                      SizeCase{"4GB", 4000000000}, SizeCase{"512M", 512000000},
                      SizeCase{"1.5k", 1500}, SizeCase{"2GiB", 2147483648},
                      SizeCase{"2Gi", 2147483648}, SizeCase{"1T", 1000000000000},
                      SizeCase{"", std::nullopt}, SizeCase{"G", std::nullopt},
                      SizeCase{"-1G", std::nullopt}, SizeCase{"4X", std::nullopt},
                      SizeCase{"4GX", std::nullopt}, SizeCase{"nan", std::nullopt},
                      SizeCase{"1e30", std::nullopt}));

TEST(MemoryText, ThreeSignificantDigits) {
  EXPECT_EQ(memory_text(800), "800 bytes");
  EXPECT_EQ(memory_text(1000000), "1.0 MB");
  EXPECT_EQ(memory_text(3.6e9), "3.6 GB");
  EXPECT_EQ(memory_text(330e12), "330 TB");
}

// (N+1)(N+2)/2 in 64 bits, and its inverse, up to degrees whose triangles exceed 32 bits.
TEST(TrianglePairs, DegreeForPairsInvertsTheCount) {
  EXPECT_EQ(triangle_pairs(-1), 0u);
  EXPECT_EQ(triangle_pairs(0), 1u);
  EXPECT_EQ(triangle_pairs(2190), 2401336u);
  EXPECT_EQ(triangle_pairs(2147483646), 2305843008139952128u);
  for (int N : {0, 1, 2, 3, 360, 2190, 65535, 92681, 2000000}) {
    EXPECT_EQ(degree_for_pairs(triangle_pairs(N)), N);
    EXPECT_EQ(degree_for_pairs(triangle_pairs(N) - 1), N - 1);
  }
  EXPECT_EQ(degree_for_pairs(0), -1);
}

TEST(MemoryBudget, IsSomeOfThePhysicalMemory) {
  const std::uint64_t budget = default_memory_budget();
  EXPECT_GT(budget, 0u);
  EXPECT_LE(budget, static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE)));
}

}  // namespace
}  // namespace quendrill
