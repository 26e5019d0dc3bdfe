#include "cli/Progress.hpp"

#include <cmath>
#include <cstdio>

namespace quendrill {

std::string progress_text(std::size_t points, double fraction, double seconds, const char* unit) {
  char buf[160];
  const double rate = seconds > 0.0 ? static_cast<double>(points) / seconds : 0.0;
  std::string text;
  if (fraction >= 0.0) {
    fraction = std::min(fraction, 1.0);
    constexpr int width = 24;
    const int filled = static_cast<int>(fraction * width);
    text.reserve(64);
    text += '[';
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(width - filled), '.');
    text += "] ";
    std::snprintf(buf, sizeof buf, "%3d%%  ", static_cast<int>(fraction * 100.0));
    text += buf;
  }
  std::snprintf(buf, sizeof buf, "%zu %s  %.0f %s/s", points, unit, rate, unit);
  text += buf;
  if (fraction > 0.0 && fraction < 1.0) {
    const long left = std::lround(seconds * (1.0 - fraction) / fraction);
    std::snprintf(buf, sizeof buf, "  %ld:%02ld left", left / 60, left % 60);
    text += buf;
  }
  return text;
}

std::string summary_text(std::size_t computed, long skipped,
                         const std::vector<SkippedRecord>& first_skipped, double seconds) {
  std::string s = std::to_string(computed) + (computed == 1 ? " point" : " points") +
                  " computed, " + std::to_string(skipped) + " skipped";
  if (skipped > 0) {
    s += " (line";
    s += skipped > 1 ? "s " : " ";
    for (std::size_t i = 0; i < first_skipped.size(); ++i) {
      if (i > 0) s += ", ";
      s += std::to_string(first_skipped[i].line);
    }
    const long more = skipped - static_cast<long>(first_skipped.size());
    if (more > 0) s += " and " + std::to_string(more) + " more";
    s += ")";
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, ", %.2f s", seconds);
  return s + buf;
}

ProgressBar::ProgressBar(bool enabled, const char* unit)
    : enabled_(enabled), unit_(unit), start_(std::chrono::steady_clock::now()), last_(start_) {}

void ProgressBar::update(std::size_t points, std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : -1.0;
  std::fprintf(stderr, "\r%s\033[K", progress_text(points, fraction, seconds, unit_).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace quendrill
