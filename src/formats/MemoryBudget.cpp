#include "formats/MemoryBudget.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace quendrill {

namespace {

std::uint64_t measured_memory_budget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  std::uint64_t budget =
      pages > 0 && page_size > 0
          ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 4 * 3
          : std::uint64_t{1} << 32;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      budget = std::min<std::uint64_t>(budget, limit.rlim_cur / 4 * 3);
    }
  }
  // A control group (a container, a systemd slice) may allow less than the machine has.
  std::ifstream cgroup("/sys/fs/cgroup/memory.max");
  std::string value;
  if (cgroup >> value && value != "max") {
    if (const std::optional<std::uint64_t> bytes = parse_memory_size(value)) {
      budget = std::min<std::uint64_t>(budget, *bytes / 4 * 3);
    }
  }
  return budget;
}

}  // namespace

std::uint64_t default_memory_budget() {
  static const std::uint64_t budget = measured_memory_budget();  // the limits of the process
  return budget;
}

std::optional<std::uint64_t> parse_memory_size(std::string_view text) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !(value >= 0.0) || !std::isfinite(value)) return std::nullopt;
  std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.remove_suffix(1);
  double scale = 1.0;
  if (!unit.empty()) {
    static constexpr std::string_view letters = "KMGT";
    std::size_t k = letters.find(static_cast<char>(unit[0] == 'k' ? 'K' : unit[0]));
    if (k == std::string_view::npos) return std::nullopt;
    unit.remove_prefix(1);
    const double base = unit == "i" ? 1024.0 : 1000.0;
    if (!unit.empty() && unit != "i") return std::nullopt;
    scale = std::pow(base, static_cast<double>(k + 1));
  }
  const double bytes = std::round(value * scale);
  if (bytes >= 0x1p64) return std::nullopt;
  return static_cast<std::uint64_t>(bytes);
}

std::string memory_text(double bytes) {
  static constexpr const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  int u = 0;
  while (bytes >= 999.5 && u < 6) {
    bytes /= 1000.0;
    ++u;
  }
  char buf[48];
  if (u == 0) {
    std::snprintf(buf, sizeof buf, "%.0f bytes", bytes);
  } else {
    std::snprintf(buf, sizeof buf, bytes < 9.95 ? "%.1f %s" : "%.0f %s", bytes, units[u]);
  }
  return buf;
}

int degree_for_pairs(std::uint64_t pairs) {
  // Solve (N+1)(N+2)/2 <= pairs, then correct the rounding of the square root.
  auto N = static_cast<std::int64_t>(std::sqrt(2.0 * static_cast<double>(pairs))) - 1;
  while (N > -1 && triangle_pairs(N) > pairs) --N;
  while (triangle_pairs(N + 1) <= pairs) ++N;
  return static_cast<int>(std::min<std::int64_t>(N, 2'000'000'000));
}

}  // namespace quendrill
