// The nodes of a geographic grid, with the conventions of the Generic Mapping Tools for the
// region (-R west/east/south/north), the increments (-I dlon[/dlat], suffix m for arc
// minutes, s for arc seconds) and the registration: gridline-registered nodes lie on the
// region's edges, pixel-registered nodes at the centres of the cells that tile it
// (Wessel et al. 2019, "The Generic Mapping Tools version 6", G3 20:5556-5564).
// Longitudes run from west to east as given, in -180..180 or 0..360; a region may cross the
// dateline or the zero meridian, written 170/190 or, as in GMT, with east below west
// (170/-170, 350/10: east is then taken 360 degrees further), and covers at most 360
// degrees. Latitudes are geodetic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"

namespace quendrill {

struct GridRegion {
  double W = 0, E = 0, S = 0, N = 0;  // degrees
};

struct GridIncrement {
  double dlon = 0, dlat = 0;  // degrees
};

// "W/E/S/N", each an angle as parse_angle (core/Angles) reads it: decimal degrees or
// degrees, minutes and seconds (-10:30, 45:30N, 10d30'W, 45°30'N); "g" for 0/360/-90/90 and
// "d" for -180/180/-90/90.
// Throws UsageError.
GridRegion parse_region(std::string_view text);

// -R as the grid command takes it: a region (parse_region) or the name of a netCDF grid
// (.nc, .nc4, .grd, .cdf, or an existing file that is no region) whose region, spacing and
// registration are taken. A region may end in +r, as in GMT: then it is given by its
// lower-left and upper-right corners, west/south/east/north. Throws UsageError.
struct RegionOption {
  std::string grid_file;  // "" when the text is a region
  GridRegion region;      // when it is
};
RegionOption parse_region_option(std::string_view text);
// "dlon[/dlat]", each with an optional unit d (degrees, the default), m (arc minutes) or
// s (arc seconds); dlat = dlon when it is not given. Throws UsageError.
GridIncrement parse_increment(std::string_view text);

class GridGeometry {
 public:
  // Checks the region (south < north within -90..90, west != east, east - west <= 360
  // after east below west is moved 360 degrees east, longitudes within -180..360) and the
  // increments (positive). When the region is not a
  // whole multiple of an increment, east (north) is moved down to the last whole multiple
  // and a line saying so is added to `notes`, as GMT does. Throws UsageError.
  GridGeometry(const GridRegion& region, const GridIncrement& inc, bool pixel,
               std::vector<std::string>* notes = nullptr);

  const GridRegion& region() const { return region_; }
  double dlon() const { return dlon_; }
  double dlat() const { return dlat_; }
  bool pixel() const { return pixel_; }
  int nx() const { return nx_; }  // columns, west to east
  int ny() const { return ny_; }  // rows, south to north

  // Longitude of column i, latitude of row j (degrees), counted from the nearer edge: the
  // nodes at the edges are exactly the region's edges (gridline) or half an increment
  // inside them (pixel), and a region symmetric about the equator has opposite latitudes.
  double lon(int i) const { return node(region_.W, region_.E, dlon_, nx_, i); }
  double lat(int j) const { return node(region_.S, region_.N, dlat_, ny_, j); }

  // True when the columns go once round the parallel (east - west = 360 degrees).
  bool global() const { return global_; }
  // For a global grid, the number of distinct longitudes on a parallel (360/dlon):
  // column i lies at lon(0) + i*360/period, and a gridline grid repeats its first column.
  int period() const { return period_; }

 private:
  double node(double lo, double hi, double inc, int n, int i) const;

  GridRegion region_;
  double dlon_ = 0, dlat_ = 0;
  bool pixel_ = false;
  int nx_ = 0, ny_ = 0;
  bool global_ = false;
  int period_ = 0;
};

}  // namespace quendrill
