#include "grid/GridBudget.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/Errors.hpp"

namespace quendrill {
namespace {

GridGeometry make_grid(const char* R, const char* I) {
  return GridGeometry(parse_region(R), parse_increment(I), false);
}

struct BytesCase {
  double bytes;
  const char* text;
};
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.bytes << " bytes"; }

class FormatBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytes, ThreeDigitsInPowersOfAThousand) {
  EXPECT_EQ(format_bytes(GetParam().bytes), GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, FormatBytes, ::testing::Values(
    BytesCase{0, "0 B"}, BytesCase{512, "512 B"}, BytesCase{999, "999 B"},
    BytesCase{1000, "1 kB"}, BytesCase{7.74e9, "7.74 GB"}, BytesCase{3.24e14, "324 TB"},
    BytesCase{2.916e15, "2.92 PB"}));
// clang-format on

// The values and the file follow from the nodes alone: nx * ny nodes (GMT's gridline
// registration), 8 bytes a value, 4 with --float32, unknown when compressed.
TEST(GridCost, ValuesAndFileFollowFromTheNodes) {
  const GridGeometry grid = make_grid("g", "0.5");  // 721 x 361
  GridRequest r;
  r.file = GridRequest::File::netcdf;
  r.file_elements = 3;
  GridCost c = grid_cost(grid, r);
  EXPECT_EQ(c.nodes, 721.0 * 361);
  EXPECT_EQ(c.value_bytes, 721.0 * 361 * 3 * 8);
  EXPECT_EQ(c.file_bytes, 721.0 * 361 * 3 * 8);
  r.float32 = true;
  EXPECT_EQ(grid_cost(grid, r).file_bytes, 721.0 * 361 * 3 * 4);
  r.deflate = true;
  EXPECT_EQ(grid_cost(grid, r).file_bytes, 0);
  r.file = GridRequest::File::none;
  EXPECT_EQ(grid_cost(grid, r).file_bytes, 0);
}

// The memory held while computing holds at least the rows in flight (two tasks of
// rows_per_build rows per thread, each row elements * nx doubles), and grows with the
// threads, the degree and the width of the rows.
TEST(GridCost, MemoryCoversTheRowsInFlight) {
  const GridGeometry grid = make_grid("0/90/0/45", "0.05");  // 1801 x 901
  GridRequest r;
  r.row_elements = 9;
  r.threads = 2;
  r.rows_per_build = 8;
  r.max_degree = 360;
  const GridCost c = grid_cost(grid, r);
  EXPECT_GE(c.memory_bytes, 2 * 2 * 8 * 9 * 1801 * 8.0);
  GridRequest more = r;
  more.threads = 4;
  EXPECT_GT(grid_cost(grid, more).memory_bytes, c.memory_bytes);
  more = r;
  more.max_degree = 2190;
  EXPECT_GT(grid_cost(grid, more).memory_bytes, c.memory_bytes);
  EXPECT_GT(grid_cost(make_grid("0/180/0/45", "0.05"), r).memory_bytes, c.memory_bytes);
  // Threads beyond the tasks do not count: 3 rows make one task of 8.
  GridRequest many = r;
  many.threads = 1000;
  r.threads = 1;
  EXPECT_EQ(grid_cost(make_grid("0/10/0/2", "1"), many).memory_bytes,
            grid_cost(make_grid("0/10/0/2", "1"), r).memory_bytes);
}

// Values kept in memory (the arrays of the Python module) add every value to the memory: a
// global grid of 20 seconds streams through a few rows, but its values alone take 151 GB.
TEST(GridCost, KeptValuesCountInTheMemory) {
  const GridGeometry grid = make_grid("g", "20s");  // 64801 x 32401
  GridRequest r;
  r.threads = 2;
  r.max_degree = 360;
  GridRequest kept = r;
  kept.values_in_memory = true;
  const GridCost streamed = grid_cost(grid, r), held = grid_cost(grid, kept);
  EXPECT_EQ(held.memory_bytes, streamed.memory_bytes + 64801.0 * 32401 * 9 * 8);
  const GridBudget machine{64e9, std::numeric_limits<double>::infinity()};
  EXPECT_NO_THROW(check_grid_cost(grid, streamed, machine, ""));
  EXPECT_THROW(check_grid_cost(grid, held, machine, ""), UsageError);
}

// Regression: grid -Rg -I0.00004 (4.05e13 nodes) was not refused. The message says what
// was asked and what it would cost.
TEST(CheckGridCost, RefusesWhatTheMachineCannotHold) {
  const GridGeometry grid = make_grid("g", "0.00004");  // 9000001 x 4500001
  GridRequest r;
  r.file = GridRequest::File::netcdf;
  r.threads = 2;
  const GridCost c = grid_cost(grid, r);
  const double inf = std::numeric_limits<double>::infinity();
  try {
    check_grid_cost(grid, c, GridBudget{inf, 1e12}, "g.nc");
    FAIL() << "not refused";
  } catch (const UsageError& e) {
    // 9000001 * 4500001 nodes of 9 values of 8 bytes: 2.916e15 bytes.
    EXPECT_EQ(std::string(e.what()),
              "grid of 4.1e13 nodes (9000001 x 4500001, 2.92 PB of values) refused: g.nc would "
              "take 2.92 PB where 1 TB are free");
  }
  try {
    check_grid_cost(grid, c, GridBudget{8e9, inf}, "g.nc");
    FAIL() << "not refused";
  } catch (const UsageError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("refused: computing it with 2 threads needs "), std::string::npos) << what;
    EXPECT_NE(what.find(" of memory, more than the 8 GB of this machine"), std::string::npos)
        << what;
  }
  // A grid that fits passes.
  const GridGeometry small = make_grid("g", "1");
  EXPECT_NO_THROW(check_grid_cost(small, grid_cost(small, r), GridBudget{8e9, 1e12}, "g.nc"));
}

TEST(MachineBudget, IsPositive) {
  EXPECT_GT(physical_memory_bytes(), 1e6);
  EXPECT_GE(free_disk_bytes("."), 0);
  EXPECT_TRUE(std::isinf(free_disk_bytes("-")));
}

// Regression: `grid -G /dev/null --format xyz` was refused for want of room in /dev. A
// device is written in place and takes none.
TEST(MachineBudget, ADeviceTakesNoRoomInItsFolder) {
  EXPECT_TRUE(std::isinf(free_disk_bytes("/dev/null")));
}

}  // namespace
}  // namespace quendrill
