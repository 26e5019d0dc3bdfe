// Feeds a grid destination rows of known values, north to south as the pipeline does:
// element e at (lon, lat) is e*1000 + lat + lon/7.
#pragma once

#include <vector>

#include "grid/GridSink.hpp"

namespace quendrill::testing {

inline double test_value(int e, double lon, double lat) { return e * 1000 + lat + lon / 7; }

inline void feed_rows(const GridGeometry& grid, GridSink& sink) {
  const int nx = grid.nx();
  std::vector<double> values(static_cast<std::size_t>(9) * nx);
  for (int j = grid.ny() - 1; j >= 0; --j) {
    for (int e = 1; e <= 9; ++e)
      for (int i = 0; i < nx; ++i)
        values[static_cast<std::size_t>(e - 1) * nx + i] = test_value(e, grid.lon(i), grid.lat(j));
    sink.write_row(j, values);
  }
}

inline GridMetadata test_metadata() {
  GridMetadata meta;
  meta.model = "synthetic.txt";
  meta.max_degree = 12;
  meta.GRS = {0,         3.986004415e14, 6378136.3, 0.001082636277388, 7.292115e-05, 1 / 298.2564,
              62636856.9};
  meta.height = 250;
  meta.history = "quendrill grid -m synthetic.txt";
  return meta;
}

}  // namespace quendrill::testing
