// The -R and -I parsers of the grid command (public API only): the input is "REGION\n
// INCREMENT", the first byte the registration. A grid either is refused with a UsageError
// or has nodes inside its region: within west ... east and south ... north, latitudes
// within +-90 degrees, at least one node each way.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "grid/GridGeometry.hpp"

using namespace quendrill;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 200) return 0;
  const bool pixel = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t nl = text.find('\n');
  const std::string_view region_text = text.substr(0, nl);
  const std::string_view increment_text =
      nl == std::string_view::npos ? std::string_view("1") : text.substr(nl + 1);
  try {
    const GridRegion r = parse_region(region_text);
    const GridIncrement inc = parse_increment(increment_text);
    check(std::isfinite(inc.dlon) && std::isfinite(inc.dlat), "finite increments");
    std::vector<std::string> notes;
    const GridGeometry g(r, inc, pixel, &notes);
    check(g.nx() >= 1 && g.ny() >= 1, "at least one node each way");
    const GridRegion& a = g.region();
    const double slack = 1e-9 * (1.0 + std::fabs(a.E - a.W));
    for (int i : {0, g.nx() / 2, g.nx() - 1}) {
      const double lon = g.lon(i);
      check(std::isfinite(lon) && lon >= a.W - slack && lon <= a.E + slack,
            "longitudes inside the region");
    }
    for (int j : {0, g.ny() / 2, g.ny() - 1}) {
      const double lat = g.lat(j);
      check(std::isfinite(lat) && lat >= a.S - 1e-9 && lat <= a.N + 1e-9 && std::fabs(lat) <= 90.0,
            "latitudes inside the region");
    }
  } catch (const UsageError&) {
  }
  return 0;
}
