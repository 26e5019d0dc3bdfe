// One element of a grid drawn as a map through GMT (GmtFigure): the grid in a projection
// that suits the region (equidistant cylindrical with its standard parallel in the middle
// of a regional map, so its aspect is right there; Robinson for a map of 180 degrees of
// longitude or more), GSHHG coastlines, a frame with degree labels, a colour bar labelled
// with the element and its unit, and a title. The colours span robust limits by default:
// the 2nd to 98th percentile of the values, symmetric about zero for signed elements, so
// that a few extreme values (trenches, mountains) do not wash out the rest; values beyond
// the limits take the end colours, marked by the bar's triangles.
// The grid is reduced while its rows arrive, by block means, to about twice the map's
// pixels, so memory follows the picture and not the grid; the map is drawn by finish(),
// after the computation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid/GridSink.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

enum class MapFormat { png, pdf };

struct MapOutput {
  std::string path;
  MapFormat format = MapFormat::png;
};

enum class MapProjection { automatic, cylindrical, mercator, robinson, mollweide };

// "auto", "cylindrical" (or "cyl", "equidistant"), "mercator", "robinson", "mollweide" in
// any case, or GMT's letters Q, M, N, W; nullopt for anything else.
std::optional<MapProjection> parse_map_projection(std::string_view name);
// The names parse_map_projection() takes, for messages and hints.
std::vector<std::string> map_projection_names();

struct MapStyle {
  std::string title;     // the first line above the map
  std::string subtitle;  // a smaller second line; may be empty
  MapProjection projection = MapProjection::automatic;
  std::optional<std::pair<double, double>> range;  // the colour scale's ends; none: robust
  std::string cmap;      // a GMT colour map; "": polar for signed elements, turbo otherwise
  double width_cm = 16;  // width of the map
  int dpi = 150;         // of the PNG and of the image in the PDF
  bool coastlines = true;
};

// The 2nd and 98th percentiles of the finite values (linear between order statistics);
// with `symmetric`, -m/+m for m the larger of their magnitudes. A constant field gets a
// range about its value; no finite value gives -1/1.
std::pair<double, double> robust_limits(std::vector<double> values, bool symmetric);

// The first line of a map's title and its second ("EGM96: gravity anomaly (spherical
// approximation)", "degree 360, height 0 m, normal ellipsoid a = 6378136.3 m, GM =
// 3.986004415e14 m3/s2").
std::pair<std::string, std::string> map_titles(const std::string& model_name, Element element,
                                               const GridMetadata& meta);

class MapWriter final : public GridSink {
 public:
  // Checks that the style can be drawn (GMT knows the colour map, the projection can show
  // the region: UsageError) and creates the outputs (OutputError), before any work.
  MapWriter(std::vector<MapOutput> outputs, const GridGeometry& grid, Element element,
            RowLayout layout, MapStyle style);
  void write_row(int j, std::span<const double> values) override;
  // Draws the map into every output; throws OutputError with GMT's messages on failure,
  // and then no output is replaced.
  void finish() override;

  // The reduced grid handed to GMT.
  int raster_columns() const { return rw_; }
  int raster_rows() const { return rh_; }
  // The values at the two ends of the colour scale (set by finish()).
  double scale_low() const { return low_; }
  double scale_high() const { return high_; }

 private:
  std::vector<MapOutput> outputs_;
  std::vector<std::unique_ptr<AtomicFile>> files_;
  const GridGeometry& grid_;
  const ElementInfo& element_;
  RowLayout row_layout_;
  MapStyle style_;
  int rw_ = 0, rh_ = 0;  // cells of the reduced grid, row 0 south
  std::vector<double> sum_;
  std::vector<int> count_;
  std::vector<int> cell_of_column_;
  double low_ = 0, high_ = 0;
};

}  // namespace quendrill
