// Feeds a grid destination rows of known values, north to south as the pipeline does, in
// the layout console_layout(): the e-th of the console program's nine elements (e = 1..9)
// at (lon, lat) is e*1000 + lat + lon/7.
#pragma once

#include <algorithm>
#include <vector>

#include "grid/GridSink.hpp"

namespace quendrill::testing {

inline double test_value(int e, double lon, double lat) { return e * 1000 + lat + lon / 7; }

// Rows holding the console program's nine elements in its order.
inline RowLayout console_layout(const GridGeometry& grid) {
  const auto nine = console_elements();
  return RowLayout{std::vector<Element>(nine.begin(), nine.end()), grid.nx()};
}

// The position (1..9) of element e among the console program's nine.
inline int console_position(Element e) {
  const auto nine = console_elements();
  return static_cast<int>(std::find(nine.begin(), nine.end(), e) - nine.begin()) + 1;
}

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
  meta.model_name = "SYNTH";
  meta.tide_system = "tide_free";
  meta.epoch = "2020-01-01";
  meta.max_degree = 12;
  meta.ellipsoid = program_ellipsoid();
  meta.height = 250;
  meta.history = "quendrill grid -m synthetic.txt";
  return meta;
}

}  // namespace quendrill::testing
