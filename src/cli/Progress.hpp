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
// fraction (fraction < 0) only the points and the rate. `unit` names what is counted.
std::string progress_text(std::size_t points, double fraction, double seconds,
                          const char* unit = "points");

// "510 points computed, 3 skipped (lines 4, 9, 12), 0.84 s"; at most ten line numbers,
// then "and N more".
std::string summary_text(std::size_t computed, long skipped,
                         const std::vector<SkippedRecord>& first_skipped, double seconds);

class ProgressBar {
 public:
  // Draws nothing unless `enabled`; `unit` names what is counted ("points", "nodes").
  explicit ProgressBar(bool enabled, const char* unit = "points");
  // Redraws at most five times a second; the fraction done is done/total (total 0:
  // unknown).
  void update(std::size_t points, std::uint64_t done, std::uint64_t total);
  // Erases the bar.
  void clear();

 private:
  bool enabled_;
  const char* unit_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace quendrill
