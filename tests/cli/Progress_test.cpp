#include "cli/Progress.hpp"

#include <gtest/gtest.h>

namespace quendrill {
namespace {

std::vector<SkippedRecord> skipped_lines(int n) {
  std::vector<SkippedRecord> s;
  for (int i = 0; i < n; ++i) s.push_back({10L + 2 * i, "x"});
  return s;
}

TEST(SummaryText, CountsLinesAndTime) {
  EXPECT_EQ(summary_text(513, 0, {}, 1.234), "513 points computed, 0 skipped, 1.23 s");
  EXPECT_EQ(summary_text(1, 1, skipped_lines(1), 0.0),
            "1 point computed, 1 skipped (line 10), 0.00 s");
  EXPECT_EQ(summary_text(5, 3, skipped_lines(3), 0.5),
            "5 points computed, 3 skipped (lines 10, 12, 14), 0.50 s");
  EXPECT_EQ(summary_text(0, 25, skipped_lines(10), 2.0),
            "0 points computed, 25 skipped (lines 10, 12, 14, 16, 18, 20, 22, 24, 26, 28 and 15 "
            "more), 2.00 s");
}

TEST(ProgressText, FractionRateAndTimeLeft) {
  // 1000 points in 2 s at a quarter of the file: 500 points/s, 6 s left.
  EXPECT_EQ(progress_text(1000, 0.25, 2.0),
            "[######..................]  25%  1000 points  500 points/s  0:06 left");
  EXPECT_EQ(progress_text(1000, -1.0, 2.0), "1000 points  500 points/s");
  // The grid counts nodes; its fraction is the rows done.
  EXPECT_EQ(progress_text(2882, 0.5, 1.0, "nodes"),
            "[############............]  50%  2882 nodes  2882 nodes/s  0:01 left");
}

}  // namespace
}  // namespace quendrill
