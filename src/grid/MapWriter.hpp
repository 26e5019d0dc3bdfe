// One element of a grid as a map picture (PNG, Cairo): the grid in the equidistant
// cylindrical projection (plate carree, one scale for longitude and latitude degrees), a
// graticule with degree labels, a horizontal colour bar with the unit and a title naming
// the model, the element, the degree and the height. Signed quantities (anomalies,
// deflections, gradients) use a diverging scale centred on zero, from -max|v| to +max|v|;
// the height anomaly a sequential scale from its minimum to its maximum. Both scales are
// close to perceptually uniform:
// - sequential: viridis (van der Walt & Smith 2015, matplotlib), ten samples interpolated
//   in CIELAB;
// - diverging: the cool-warm map of Moreland (2009), "Diverging color maps for scientific
//   visualization", ISVC 2009, LNCS 5876:92-103, interpolated in his Msh space.
// The grid is reduced to at most one value per picture pixel (the mean of the nodes that
// fall in it) while rows arrive, so memory follows the picture size, not the grid's.
#pragma once

#include <string>
#include <vector>

#include "grid/GridSink.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

struct Rgb {
  double r = 0, g = 0, b = 0;  // sRGB, 0..1
};

// Colour of the fraction t (0..1, clamped) of the scale.
Rgb sequential_colour(double t);
Rgb diverging_colour(double t);

// Where things are in the picture (pixels, origin at the top left).
struct MapLayout {
  int width = 0, height = 0;                               // the whole picture
  int frame_x = 0, frame_y = 0, frame_w = 0, frame_h = 0;  // the map
  int bar_x = 0, bar_y = 0, bar_w = 0, bar_h = 0;          // the colour bar
  double px_per_deg = 0;
};
MapLayout map_layout(const GridGeometry& grid);

class MapWriter final : public GridSink {
 public:
  // Throws OutputError when the file cannot be created.
  // The map of `element`, one of the elements of the rows' `layout`.
  MapWriter(const std::string& path, const GridGeometry& grid, Element element, RowLayout layout,
            const GridMetadata& meta);
  void write_row(int j, std::span<const double> values) override;
  void finish() override;

  const MapLayout& layout() const { return layout_; }
  // The values at the two ends of the colour scale (set by finish()).
  double scale_low() const { return low_; }
  double scale_high() const { return high_; }

 private:
  AtomicFile out_;
  const GridGeometry& grid_;
  const ElementInfo& element_;
  RowLayout row_layout_;
  GridMetadata meta_;
  MapLayout layout_;
  int rw_ = 0, rh_ = 0;  // cells of the reduced raster, row 0 north
  std::vector<double> sum_;
  std::vector<int> count_;
  std::vector<int> cell_of_column_;
  double low_ = 0, high_ = 0;
};

}  // namespace quendrill
