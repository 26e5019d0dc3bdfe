#include "grid/GridPipeline.hpp"

#include <gtest/gtest.h>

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
