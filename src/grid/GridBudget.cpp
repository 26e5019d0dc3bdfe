#include "grid/GridBudget.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/Errors.hpp"
#include "engine/FourierRow.hpp"
#include "grid/RowSynthesis.hpp"

namespace quendrill {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The memory limit of the control group the process runs in, infinity when there is none.
double control_group_limit() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  double limit = infinity;
  auto read_limit = [&](const std::string& file) {
    std::ifstream f(file);
    std::string value;
    if (f >> value && value != "max") {
      try {
        limit = std::min(limit, std::stod(value));
      } catch (const std::exception&) {
      }
    }
  };
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) == 0) read_limit("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
  }
  read_limit("/sys/fs/cgroup/memory/memory.limit_in_bytes");
  return limit;
}

std::string format_count(double n) {
  char buf[64];
  if (n < 1e6) {
    std::snprintf(buf, sizeof buf, "%.0f", n);
  } else {
    const int e = static_cast<int>(std::floor(std::log10(n)));
    std::snprintf(buf, sizeof buf, "%.1fe%d", n / std::pow(10.0, e), e);
  }
  return buf;
}

}  // namespace

std::string format_bytes(double bytes) {
  static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  int u = 0;
  while (bytes >= 999.5 && u < 8) {
    bytes /= 1000;
    ++u;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.3g %s", bytes, units[u]);
  return buf;
}

GridCost grid_cost(const GridGeometry& grid, const GridRequest& r) {
  constexpr double d = sizeof(double);
  const double nx = grid.nx(), ny = grid.ny();
  const double orders = r.max_degree + 1.0;
  const int group = std::max(1, r.rows_per_build);
  const double tasks = std::ceil(ny / group);
  const double threads = std::max(1.0, std::min<double>(r.threads, tasks));
  GridCost c;
  c.nodes = nx * ny;
  c.value_bytes = c.nodes * r.file_elements * d;
  if (r.file == GridRequest::File::netcdf && !r.deflate) {
    c.file_bytes = c.nodes * r.file_elements * (r.float32 ? 4.0 : d);
  } else if (r.file == GridRequest::File::xyz) {
    c.file_bytes = c.nodes * (r.file_elements + 2) * 8.0;  // at least 8 characters a column
  }

  // The memory of compute_grid() and RowSynthesis: two tasks of `group` rows per thread in
  // flight, with their mirrors at -phi on a grid symmetric about the equator; per thread
  // the series values of a row, the rows' lumped coefficients and the synthesis workspace;
  // the tables of the synthesis (FFT or rotation).
  const double mirrors = grid.ny() >= 2 && grid.lat(0) == -grid.lat(grid.ny() - 1) ? 2 : 1;
  const double rows = std::min(tasks, 2 * threads) * mirrors * group * r.row_elements * nx * d;
  const int L = fft_length(grid, r.max_degree);
  const double workspace =
      L > 0 ? row_series * ((L / 2 + 1) * 2 * d + L * d) : 2 * orders * RowSynthesis::block * d;
  const double per_thread =
      row_series * nx * d + mirrors * group * 2.0 * row_series * orders * d + workspace;
  const double tables =
      L > 0 ? workspace + 2 * orders * d : 2 * orders * std::ceil(nx / RowSynthesis::block) * d;
  // The writers' buffers: 16 rows of doubles (netCDF), one row of text (xyz).
  double writer = 0;
  if (r.file == GridRequest::File::netcdf) writer = 16 * r.file_elements * nx * d;
  if (r.file == GridRequest::File::xyz) writer = nx * (r.file_elements + 2) * 25.0;
  c.memory_bytes = rows + threads * per_thread + tables + writer;
  if (r.values_in_memory) c.memory_bytes += c.value_bytes;
  c.threads = static_cast<int>(threads);
  return c;
}

double physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  const double physical =
      pages > 0 && page > 0 ? static_cast<double>(pages) * static_cast<double>(page) : infinity;
  return std::min(physical, control_group_limit());
}

double free_disk_bytes(const std::string& output) {
  if (output.empty() || output == "-") return infinity;
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return infinity;
  const std::filesystem::path p(output);
  const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
  struct statvfs fs {};
  if (::statvfs(dir.c_str(), &fs) != 0) return infinity;
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

void check_grid_cost(const GridGeometry& grid, const GridCost& cost, const GridBudget& budget,
                     const std::string& output) {
  std::string why;
  if (cost.memory_bytes > budget.memory_bytes) {
    why = "computing it with " + std::to_string(cost.threads) +
          (cost.threads == 1 ? " thread" : " threads") + " needs " +
          format_bytes(cost.memory_bytes) + " of memory, more than the " +
          format_bytes(budget.memory_bytes) + " of this machine";
  }
  if (cost.file_bytes > budget.disk_bytes) {
    if (!why.empty()) why += ", and ";
    why += output + " would take " + format_bytes(cost.file_bytes) + " where " +
           format_bytes(budget.disk_bytes) + " are free";
  }
  if (why.empty()) return;
  throw UsageError("grid of " + format_count(cost.nodes) + " nodes (" + std::to_string(grid.nx()) +
                   " x " + std::to_string(grid.ny()) + ", " + format_bytes(cost.value_bytes) +
                   " of values) refused: " + why);
}

}  // namespace quendrill
