// What a run tells on standard error: a progress bar while it computes (only on a
// terminal) and one summary line at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ColumnPointReader.hpp"

namespace quendrill {

// "[#####.........]  42%  12345 points  2345 points/s  0:12 left"; without a known
// fraction (fraction < 0) only the points and the rate.
std::string progress_text(std::size_t points, double fraction, double seconds);

// "510 points computed, 3 skipped (lines 4, 9, 12), 0.84 s"; at most ten line numbers,
// then "and N more".
std::string summary_text(std::size_t computed, long skipped,
                         const std::vector<SkippedRecord>& first_skipped, double seconds);

class ProgressBar {
 public:
  // Draws nothing unless `enabled`.
  explicit ProgressBar(bool enabled);
  // Redraws at most five times a second.
  void update(std::size_t points, std::uint64_t bytes_read, std::uint64_t total_bytes);
  // Erases the bar.
  void clear();

 private:
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace quendrill
