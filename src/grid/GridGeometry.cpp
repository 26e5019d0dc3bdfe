#include "grid/GridGeometry.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Angles.hpp"

namespace quendrill {

namespace {

// A decimal number that fills the whole of `text`.
bool read_number(std::string_view text, double& value) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(value);
}

// An angle of the shared grammar (decimal, dd:mm:ss, marks, hemisphere letters).
double read_coordinate(std::string_view text, AngleAxis axis, std::string_view what) {
  const std::string kind = axis == AngleAxis::longitude ? "longitude" : "latitude";
  const std::string bad = "-R: " + std::string(what) + " '" + std::string(text) + "' ";
  double value = 0;
  std::string error;
  if (!parse_angle(text, axis, value, error))
    throw UsageError(bad +
                     (error.empty() ? "is not a " + kind : "is not a " + kind + ": " + error));
  return value;
}

// "value[d|m|s]" in degrees.
double read_increment(std::string_view text) {
  const std::string bad = "-I: '" + std::string(text) + "' is not an increment";
  double unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'd':
        text.remove_suffix(1);
        break;
      case 'm':
        unit = 60;
        text.remove_suffix(1);
        break;
      case 's':
        unit = 3600;
        text.remove_suffix(1);
        break;
      default:
        break;
    }
  }
  double v = 0;
  if (!read_number(text, v)) throw UsageError(bad);
  if (!(v > 0)) throw UsageError(bad + " (it must be positive)");
  return v / unit;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t k = text.find(sep);
    parts.push_back(text.substr(0, k));
    if (k == std::string_view::npos) return parts;
    text.remove_prefix(k + 1);
  }
}

std::string format_degrees(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Number of increments in hi - lo; moves hi down to a whole multiple when needed.
long count_intervals(double lo, double& hi, double inc, const char* name,
                     std::vector<std::string>* notes) {
  const double ratio = (hi - lo) / inc;
  double k = std::round(ratio);
  if (std::fabs(ratio - k) > 1e-4) {
    k = std::floor(ratio);
    const double moved = lo + k * inc;
    if (notes != nullptr)
      notes->push_back(std::string(name) + " " + format_degrees(hi) +
                       " is not a whole number of increments away; moved to " +
                       format_degrees(moved));
    hi = moved;
  }
  if (k < 1)
    throw UsageError(std::string("the increment is larger than the region's ") +
                     (name[0] == 'e' ? "width" : "height"));
  if (k > 1e7) throw UsageError("more than 10000000 grid nodes along one axis");
  return static_cast<long>(k);
}

// The four angles of a region, west/east/south/north, or with corners (GMT's +r: the
// lower-left and upper-right corners) west/south/east/north.
GridRegion read_region(std::string_view text, bool corners) {
  if (!corners && text == "g") return {0, 360, -90, 90};
  if (!corners && text == "d") return {-180, 180, -90, 90};
  const auto parts = split(text, '/');
  if (parts.size() != 4) {
    throw UsageError(corners
                         ? "-R...+r: expected west/south/east/north (the lower-left and "
                           "upper-right corners), got '" +
                               std::string(text) + "'"
                         : "-R: expected west/east/south/north, got '" + std::string(text) + "'");
  }
  const std::size_t east = corners ? 2 : 1, south = corners ? 1 : 2;
  constexpr AngleAxis x = AngleAxis::longitude, y = AngleAxis::latitude;
  return {read_coordinate(parts[0], x, "west"), read_coordinate(parts[east], x, "east"),
          read_coordinate(parts[south], y, "south"), read_coordinate(parts[3], y, "north")};
}

}  // namespace

GridRegion parse_region(std::string_view text) { return read_region(text, false); }

RegionOption parse_region_option(std::string_view text) {
  RegionOption option;
  // GMT's +r: the region given by its lower-left and upper-right corners,
  // west/south/east/north (for a geographic box the same box as west/east/south/north).
  bool corners = false;
  if (text.size() > 2 && text.substr(text.size() - 2) == "+r") {
    corners = true;
    text.remove_suffix(2);
  }
  std::string extension = std::filesystem::path(text).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool grid_name =
      extension == ".nc" || extension == ".nc4" || extension == ".grd" || extension == ".cdf";
  if (!grid_name) {
    try {
      option.region = read_region(text, corners);
      return option;
    } catch (const UsageError&) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(std::filesystem::path(text), ec)) throw;
    }
  }
  if (corners)
    throw UsageError("-R" + std::string(text) +
                     "+r: +r gives a region by its corners, not a grid file's region");
  option.grid_file = std::string(text);
  return option;
}

GridIncrement parse_increment(std::string_view text) {
  const auto parts = split(text, '/');
  if (parts.size() > 2)
    throw UsageError("-I: expected dlon[/dlat], got '" + std::string(text) + "'");
  const double dlon = read_increment(parts[0]);
  return {dlon, parts.size() == 2 ? read_increment(parts[1]) : dlon};
}

GridGeometry::GridGeometry(const GridRegion& region, const GridIncrement& inc, bool pixel,
                           std::vector<std::string>* notes)
    : region_(region), dlon_(inc.dlon), dlat_(inc.dlat), pixel_(pixel) {
  GridRegion& R = region_;
  if (!(dlon_ > 0) || !(dlat_ > 0)) throw UsageError("-I: increments must be positive");
  if (!(R.S >= -90 && R.N <= 90)) throw UsageError("-R: latitudes must lie within -90..90");
  if (!(R.S < R.N)) throw UsageError("-R: south must be less than north");
  if (!(R.W >= -180 && R.W <= 360 && R.E >= -180 && R.E <= 360))
    throw UsageError("-R: longitudes must lie within -180..180 or 0..360");
  if (R.E < R.W) {
    // As in GMT, east below west runs east across the dateline or the zero meridian:
    // 170/-170 is 170/190, 350/10 is 350/370.
    const double east = R.E + 360;
    if (notes != nullptr)
      notes->push_back("-R: east " + format_degrees(R.E) + " below west " + format_degrees(R.W) +
                       ": the region runs east from " + format_degrees(R.W) + " to " +
                       format_degrees(east) + ", as GMT reads it");
    R.E = east;
  }
  if (std::remainder(R.E - R.W, 360.0) == 0 && R.E - R.W < 360)
    throw UsageError("-R: west and east are the same meridian");
  if (R.E - R.W > 360 + 1e-9) throw UsageError("-R: the region spans more than 360 degrees");
  const long kx = count_intervals(R.W, R.E, dlon_, "east", notes);
  const long ky = count_intervals(R.S, R.N, dlat_, "north", notes);
  nx_ = static_cast<int>(pixel ? kx : kx + 1);
  ny_ = static_cast<int>(pixel ? ky : ky + 1);
  global_ = std::fabs((R.E - R.W) - 360) <= 1e-9;
  period_ = global_ ? static_cast<int>(kx) : 0;
}

double GridGeometry::node(double lo, double hi, double inc, int n, int i) const {
  // From the nearer edge, so that the edge nodes are exact and a region symmetric about the
  // equator has exactly opposite latitudes.
  const double offset = pixel_ ? 0.5 : 0.0;
  if (2 * i < n - 1) return lo + (i + offset) * inc;
  return hi - ((n - 1 - i) + offset) * inc;
}

}  // namespace quendrill
