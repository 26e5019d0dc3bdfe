#include "grid/GridPipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <system_error>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/SyntheticKernel.hpp"

namespace quendrill {
namespace {

// Keeps every row it is given, in arrival order; can fail at a chosen row.
class RecordingSink final : public GridSink {
 public:
  explicit RecordingSink(int fail_at_row = -1) : fail_at_row_(fail_at_row) {}
  void write_row(int j, std::span<const double> values) override {
    if (j == fail_at_row_) throw OutputError("disk full");
    rows.push_back(j);
    data.emplace_back(values.begin(), values.end());
  }
  void finish() override { finished = true; }
  std::vector<int> rows;
  std::vector<std::vector<double>> data;
  bool finished = false;

 private:
  int fail_at_row_;
};

struct PipelineCase {
  const char* R;
  const char* I;
  int threads;
  int group;  // rows per build
};

void PrintTo(const PipelineCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << " threads=" << c.threads << " group=" << c.group;
}

class GridPipelineRows : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(GridPipelineRows, ArriveNorthToSouthWithTheValuesOfEveryNode) {
  const PipelineCase& c = GetParam();
  const GridGeometry grid(parse_region(c.R), parse_increment(c.I), false);
  const testing::SyntheticKernel kernel(30, c.group);
  RecordingSink sink;
  GridSink* sinks[] = {&sink};
  int reported = 0;
  compute_grid(grid, kernel, sinks, c.threads, [&](int done) { reported = done; });
  ASSERT_TRUE(sink.finished);
  EXPECT_EQ(reported, grid.ny());
  ASSERT_EQ(sink.rows.size(), static_cast<std::size_t>(grid.ny()));
  const int nx = grid.nx();
  for (int r = 0; r < grid.ny(); ++r) {
    const int j = grid.ny() - 1 - r;
    ASSERT_EQ(sink.rows[r], j);
    for (int e = 1; e <= 9; ++e)
      for (int i = 0; i < nx; ++i)
        ASSERT_NEAR(sink.data[r][static_cast<std::size_t>(e - 1) * nx + i],
                    kernel.expected(e, grid.lat(j), grid.lon(i)), 1e-12)
            << "element " << e << " node " << i << "," << j;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Grids, GridPipelineRows, ::testing::Values(
    PipelineCase{"g",              "10",  1, 1},
    PipelineCase{"g",              "10",  3, 4},   // 19 rows: the last build has 3
    PipelineCase{"170/190/-10/10", "1.5", 4, 8}));
// clang-format on

struct ShareCase {
  int parts;
  int threads;
  int group;
};

void PrintTo(const ShareCase& c, std::ostream* os) {
  *os << "parts=" << c.parts << " threads=" << c.threads << " group=" << c.group;
}

class GridPipelineShares : public ::testing::TestWithParam<ShareCase> {};

// The shares of processes that compute a grid together (quendrill-mpi): together every row
// once, each share north to south with the bits of the whole grid's rows, in blocks of
// whole builds whose numbers differ by one at most, and every share's sinks finished.
TEST_P(GridPipelineShares, CoverEveryRowOnceInBalancedBlocksOfBuilds) {
  const ShareCase& c = GetParam();
  const GridGeometry grid(parse_region("-30/30/-40/40"), parse_increment("2.5"), false);
  const int ny = grid.ny();
  const testing::SyntheticKernel kernel(20, c.group);
  RecordingSink all;
  GridSink* all_sinks[] = {&all};
  compute_grid(grid, kernel, all_sinks, 1);
  std::vector<int> owner(static_cast<std::size_t>(ny), -1);
  int next = ny - 1;  // the northernmost row not yet seen
  int least = ny, most = 0;
  for (int p = 0; p < c.parts; ++p) {
    RecordingSink part;
    GridSink* part_sinks[] = {&part};
    int reported = 0;
    compute_grid(
        grid, kernel, part_sinks, c.threads, [&](int done) { reported = done; },
        GridShare{p, c.parts});
    EXPECT_TRUE(part.finished) << "share " << p;
    EXPECT_EQ(reported, static_cast<int>(part.rows.size()));
    for (std::size_t k = 0; k < part.rows.size(); ++k) {
      const int j = part.rows[k];
      ASSERT_EQ(j, next) << "share " << p;  // contiguous, north to south, after the share before
      --next;
      owner[static_cast<std::size_t>(j)] = p;
      EXPECT_EQ(part.data[k], all.data[static_cast<std::size_t>(ny - 1 - j)]) << "row " << j;
    }
    if (!part.rows.empty()) {
      EXPECT_EQ((ny - 1 - part.rows.front()) % c.group, 0) << "share " << p;
    }
    const int builds = (static_cast<int>(part.rows.size()) + c.group - 1) / c.group;
    least = std::min(least, builds);
    most = std::max(most, builds);
  }
  EXPECT_EQ(next, -1);
  EXPECT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
  EXPECT_LE(most - least, 1);
}

// 33 rows: 5 builds of 8 (the last of 1), 9 of 4, 33 of 1.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Shares, GridPipelineShares, ::testing::Values(
    ShareCase{1,  2, 8},
    ShareCase{2,  1, 8},
    ShareCase{3,  3, 4},
    ShareCase{4,  2, 1},
    ShareCase{7,  1, 8},    // more shares than builds: some have no row
    ShareCase{40, 2, 1}));  // more shares than rows
// clang-format on

TEST(GridPipeline, ThreadsGiveTheSameBitsAsOneThread) {
  const GridGeometry grid(parse_region("-30/30/-20/20"), parse_increment("2"), true);
  const testing::SyntheticKernel kernel(40, 3);
  RecordingSink one, many;
  GridSink* s1[] = {&one};
  GridSink* s5[] = {&many};
  compute_grid(grid, kernel, s1, 1);
  compute_grid(grid, kernel, s5, 5);
  EXPECT_EQ(one.rows, many.rows);
  EXPECT_EQ(one.data, many.data);
}

TEST(GridPipeline, KernelErrorReachesTheCallerAndNoSinkIsFinished) {
  const GridGeometry grid(parse_region("0/10/0/10"), parse_increment("1"), false);
  const testing::SyntheticKernel kernel(10, 1, 4.0);  // fails on the parallel 4N
  RecordingSink sink;
  GridSink* sinks[] = {&sink};
  EXPECT_THROW(compute_grid(grid, kernel, sinks, 3), std::runtime_error);
  EXPECT_FALSE(sink.finished);
  EXPECT_LT(sink.rows.size(), 7u);  // rows 10N..5N at most
}

TEST(GridPipeline, SinkErrorStopsTheWorkersAndReachesTheCaller) {
  const GridGeometry grid(parse_region("0/10/0/10"), parse_increment("0.5"), false);
  const testing::SyntheticKernel kernel(10);
  RecordingSink healthy;
  RecordingSink failing(15);
  GridSink* sinks[] = {&healthy, &failing};
  EXPECT_THROW(compute_grid(grid, kernel, sinks, 2), OutputError);
  EXPECT_FALSE(healthy.finished);
  EXPECT_FALSE(failing.finished);
  EXPECT_EQ(failing.rows.size(), 5u);  // rows 20..16 went out before row 15 failed
}

// Regression: row threads that the system refused (ulimit -u) left the started ones
// unjoined, and the program ended in std::terminate. Now the error reaches the caller, the
// started threads are joined and no destination is finished.
TEST(GridPipeline, AThreadTheSystemRefusesReachesTheCaller) {
  for (const int more : {0, 3}) {  // the first row thread refused, then the fourth
    const int status = testing::run_in_child([more] {
      if (!testing::limit_new_threads(more)) return testing::child_cannot_limit;
      const GridGeometry grid(parse_region("0/10/0/10"), parse_increment("0.25"), false);
      const testing::SyntheticKernel kernel(10);
      RecordingSink sink;
      GridSink* sinks[] = {&sink};
      try {
        compute_grid(grid, kernel, sinks, 8);
        return 1;
      } catch (const std::system_error& e) {
        if (std::string(e.what()).rfind("cannot start row thread ", 0) != 0) return 2;
      }
      if (sink.finished || !sink.rows.empty()) return 3;
      return testing::threads_of_this_process() == 1 ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == testing::child_cannot_limit) GTEST_SKIP() << "no thread limit";
    EXPECT_EQ(WEXITSTATUS(status), 0) << more << " threads allowed";
  }
}

}  // namespace
}  // namespace quendrill
