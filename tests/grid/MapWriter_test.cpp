#include "grid/MapWriter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>

#include "support/PngImage.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::MapFrame;
using testing::PngImage;
using testing::TempDir;

// ---------------------------------------------------------------- colour limits

struct LimitsCase {
  const char* name;
  std::vector<double> values;
  bool symmetric;
  double low, high;
};
void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }

std::vector<double> ramp(int from, int to) {
  std::vector<double> v;
  for (int k = from; k <= to; ++k) v.push_back(k);
  return v;
}

std::vector<double> with(std::vector<double> v, std::initializer_list<double> more) {
  v.insert(v.end(), more);
  return v;
}

class RobustLimits : public ::testing::TestWithParam<LimitsCase> {};

// Percentiles of type 7 (Hyndman & Fan 1996, "Sample quantiles in statistical packages",
// Am. Stat. 50:361-365): Q(p) = x[k] + (h - k)(x[k+1] - x[k]), h = (n - 1) p, k = floor(h),
// x sorted from 0. The expected values are worked out by hand from that definition.
TEST_P(RobustLimits, AreThe2ndAnd98thPercentile) {
  const LimitsCase& c = GetParam();
  const auto [lo, hi] = robust_limits(c.values, c.symmetric);
  EXPECT_NEAR(lo, c.low, 1e-12);
  EXPECT_NEAR(hi, c.high, 1e-12);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, RobustLimits, ::testing::Values(
    // 0..100: h = 2 and 98 fall on values
    LimitsCase{"Ramp", ramp(0, 100), false, 2, 98},
    LimitsCase{"RampSymmetric", ramp(0, 100), true, -98, 98},
    // -50..50 and one spike of 1e6 (n = 102): h = 2.02 and 98.98; the spike is left out
    LimitsCase{"SpikeIgnored", with(ramp(-50, 50), {1e6}), false, -47.98, 48.98},
    LimitsCase{"SpikeIgnoredSymmetric", with(ramp(-50, 50), {1e6}), true, -48.98, 48.98},
    // values without a value (NaN, infinity) do not count: 1, 2, 3 give h = 0.04 and 1.96
    LimitsCase{"NoValuesLeftOut", {nan, 1, 2, std::numeric_limits<double>::infinity(), 3}, false, 1.04, 2.96},
    // a constant field: a range of 1 % about it, or of 1 about zero
    LimitsCase{"Constant", {5, 5, 5}, false, 4.95, 5.05},
    LimitsCase{"ZeroSymmetric", {0, 0}, true, -1, 1},
    LimitsCase{"Nothing", {nan}, true, -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(MapProjection, NamesAndGmtLetters) {
  const std::pair<const char*, std::optional<MapProjection>> cases[] = {
      {"auto", MapProjection::automatic},
      {"Robinson", MapProjection::robinson},
      {"N", MapProjection::robinson},
      {"mollweide", MapProjection::mollweide},
      {"W", MapProjection::mollweide},
      {"cyl", MapProjection::cylindrical},
      {"equidistant", MapProjection::cylindrical},
      {"Q", MapProjection::cylindrical},
      {"merc", MapProjection::mercator},
      {"M", MapProjection::mercator},
      {"robinsn", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [name, projection] : cases)
    EXPECT_EQ(parse_map_projection(name), projection) << name;
}

TEST(MapTitles, NameTheModelElementDegreeHeightAndEllipsoid) {
  GridMetadata meta;
  meta.max_degree = 360;
  meta.height = 1500;
  meta.ellipsoid = program_ellipsoid();
  const auto [title, subtitle] = map_titles("EGM96", Element::gravity_anomaly_sa, meta);
  EXPECT_EQ(title, "EGM96: gravity anomaly (spherical approximation)");
  EXPECT_EQ(subtitle,
            "degree 360, height 1500 m, normal ellipsoid a = 6378136.3 m, GM = 3.986004415e+14 "
            "m3/s2");
}

// ---------------------------------------------------------------- maps drawn by GMT

// Rows of a field that rises from west to east, -1000 to +2000 (the nine elements alike),
// so the map's colours run from one end of the scale to the other.
void feed_ramp(const GridGeometry& grid, GridSink& sink) {
  const int nx = grid.nx();
  std::vector<double> values(static_cast<std::size_t>(9) * nx);
  for (int j = grid.ny() - 1; j >= 0; --j) {
    for (int i = 0; i < nx; ++i) {
      const double t = (grid.lon(i) - grid.region().W) / (grid.region().E - grid.region().W);
      for (int e = 0; e < 9; ++e) values[static_cast<std::size_t>(e) * nx + i] = -1000 + 3000 * t;
    }
    sink.write_row(j, values);
  }
}

RowLayout nine(const GridGeometry& grid) {
  const auto e = console_elements();
  return RowLayout{{e.begin(), e.end()}, grid.nx()};
}

// A regional map of the coast of Chile and Argentina: a PNG of the asked width, with both
// ends of the colour scale inside the frame, the coastline where the GSHHG data have it
// (the Pacific coast at 70.45 W 25 S and 71.4 W 30 S) and not 4.5 degrees inland or out
// at sea, and nothing left in the temporary folder.
TEST(MapWriter, DrawsARegionalMapWithCoastlinesThroughGmt) {
  TempDir dir;
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  testing::ScopedEnv scoped("TMPDIR", tmp);  // GMT's temporary files go under $TMPDIR
  const GridGeometry grid(parse_region("-80/-60/-35/-15"), parse_increment("0.25"), false);
  MapStyle style;
  style.title = "test +s@\\\\ title";  // GMT's special characters, escaped
  style.subtitle = "degree 12";
  const std::string png = dir.file("chile.png");
  MapWriter map({{png, MapFormat::png}}, grid, Element::gravity_anomaly_sa, nine(grid), style);
  feed_ramp(grid, map);
  map.finish();
  EXPECT_NEAR(map.scale_low(), -2000 + 3000 * 0.02, 3000.0 / grid.nx());  // 2nd percentile,
  EXPECT_EQ(map.scale_high(), -map.scale_low());                          // symmetric
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  PngImage img;
  ASSERT_TRUE(img.read(png));
  const MapFrame frame(img);
  // 16 cm at 150 dpi: 945 pixels; the aspect of the equidistant cylindrical projection
  // with its standard parallel at 25 S: 20 degrees of latitude over 20 * cos(25) of longitude.
  EXPECT_NEAR(frame.width(), 945, 8);
  EXPECT_NEAR(frame.height(), 945 / std::cos(25 * M_PI / 180), 10);
  EXPECT_GT(img.height(), frame.bottom + 60);                     // the colour bar below the map
  EXPECT_GT(img.dark_in(0, 0, img.width(), frame.top - 5), 200);  // the title
  // The colours (GMT's polar: blue, white, red): -1000 of -1940 ... 1940 a light blue in
  // the west, 2000 beyond the high end the end colour, red, in the east.
  const int y_mid = (frame.top + frame.bottom) / 2;
  const testing::Rgb8 west = img.at(frame.left + 5, y_mid - 40);
  const testing::Rgb8 east = img.at(frame.right - 5, y_mid - 40);
  EXPECT_GT(west.b, 200);
  EXPECT_GT(west.b, west.r + 80);
  EXPECT_GT(east.r, 200);
  EXPECT_LT(east.b, 60);
  auto dark_near = [&](double lon, double lat) {
    const int x = frame.left + static_cast<int>((lon + 80) / 20 * frame.width());
    const int y = frame.top + static_cast<int>((-15 - lat) / 20 * frame.height());
    return img.dark_in(x - 3, y - 3, x + 4, y + 4);
  };
  EXPECT_GT(dark_near(-70.45, -25), 3);
  EXPECT_GT(dark_near(-71.4, -30), 3);
  EXPECT_EQ(dark_near(-65.95, -25), 0);  // inland
  EXPECT_EQ(dark_near(-75.9, -30), 0);   // at sea
}

// A world map in Robinson's projection, as PDF and PNG from one drawing; a pixel-registered
// grid whose region crosses the dateline.
TEST(MapWriter, DrawsAWorldMapAsPdfAndPng) {
  TempDir dir;
  const GridGeometry grid(parse_region("-180/180/-90/90"), parse_increment("2"), true);
  MapStyle style;
  style.title = "world";
  style.width_cm = 8;
  const std::string pdf = dir.file("w.pdf");
  const std::string png = dir.file("w.png");
  MapWriter map({{pdf, MapFormat::pdf}, {png, MapFormat::png}}, grid, Element::height_anomaly_ell,
                nine(grid), style);
  feed_ramp(grid, map);
  map.finish();
  EXPECT_EQ(testing::read_file(pdf).substr(0, 5), "%PDF-");
  EXPECT_GT(std::filesystem::file_size(pdf), 20000u);
  PngImage img;
  ASSERT_TRUE(img.read(png));
  EXPECT_GT(img.width(), 472);           // 8 cm at 150 dpi, and the labels
  EXPECT_LT(img.height(), img.width());  // Robinson: about half as tall as wide, with bar
  EXPECT_GT(img.dark_in(0, 0, img.width(), img.height()), 2000);  // frame, coasts, lettering
}

// What cannot be drawn is told before any work, and an earlier file stays as it was.
TEST(MapWriter, RefusesWhatCannotBeDrawnBeforeTheWork) {
  TempDir dir;
  const std::string png = dir.write("keep.png", "earlier");
  const GridGeometry world(parse_region("g"), parse_increment("10"), false);
  const GridGeometry pole(parse_region("0/40/60/90"), parse_increment("10"), false);
  auto make = [&](const GridGeometry& g, MapStyle style, const std::string& path) {
    MapWriter map({{path, MapFormat::png}}, g, Element::xi, nine(g), std::move(style));
  };
  MapStyle bad_cmap;
  bad_cmap.cmap = "no_such_palette";
  EXPECT_THROW(make(world, bad_cmap, png), UsageError);
  MapStyle mercator;
  mercator.projection = MapProjection::mercator;
  EXPECT_THROW(make(pole, mercator, png), UsageError);
  MapStyle range;
  range.range = std::pair{5.0, -5.0};
  EXPECT_THROW(make(world, range, png), UsageError);
  EXPECT_THROW(make(world, MapStyle{}, dir.file("no/such/folder/map.png")), OutputError);
  EXPECT_EQ(testing::read_file(png), "earlier");
}

}  // namespace
}  // namespace quendrill
