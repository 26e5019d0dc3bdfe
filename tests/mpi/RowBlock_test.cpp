// The dealing of a grid's rows to the processes of a job: every row to exactly one process,
// in contiguous blocks from north to south, whole groups of rows (the rows of one Legendre
// pass) to each, the blocks differing by at most one group.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mpi/MpiRuntime.hpp"

namespace quendrill {
namespace {

struct Dealing {
  int ny, group, size;
};

class RowBlocks : public ::testing::TestWithParam<Dealing> {};

TEST_P(RowBlocks, CoverEveryRowOnceInBalancedBlocksOfWholeGroups) {
  const auto [ny, group, size] = GetParam();
  std::vector<int> owner(static_cast<std::size_t>(ny), -1);
  int north = ny;  // the next block ends where the one before began
  int least = ny + 1, most = -1;
  for (int p = 0; p < size; ++p) {
    const RowRange r = row_block(ny, group, p, size);
    ASSERT_LE(0, r.begin);
    ASSERT_LE(r.begin, r.end);
    ASSERT_EQ(r.end, north) << "process " << p;
    north = r.begin;
    for (int j = r.begin; j < r.end; ++j) {
      EXPECT_EQ(owner[static_cast<std::size_t>(j)], -1) << "row " << j;
      owner[static_cast<std::size_t>(j)] = p;
    }
    // Rows counted from the north: a block starts at a whole group.
    if (r.end > r.begin) {
      EXPECT_EQ((ny - r.end) % group, 0) << "process " << p;
    }
    const int groups = (r.end - r.begin + group - 1) / group;
    least = std::min(least, groups);
    most = std::max(most, groups);
  }
  EXPECT_EQ(north, 0);
  EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
  EXPECT_LE(most - least, 1);
}

INSTANTIATE_TEST_SUITE_P(Grids, RowBlocks,
                         ::testing::Values(Dealing{181, 8, 1}, Dealing{181, 8, 2},
                                           Dealing{181, 8, 3}, Dealing{2, 8, 3}, Dealing{16, 8, 2},
                                           Dealing{17, 1, 4}, Dealing{10801, 8, 256},
                                           Dealing{21601, 8, 7}, Dealing{0, 8, 3}));

}  // namespace
}  // namespace quendrill
