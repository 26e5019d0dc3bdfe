#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>

#include "grid/MapWriter.hpp"
#include "support/CairoStaticData.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

// Rows of a field that takes the values -1000..+2000 (height anomaly: +10 m .. +40 m, one
// sign) so that a diverging scale must be centred on zero and a sequential one must not.
void feed_wave(const GridGeometry& grid, GridSink& sink) {
  const int nx = grid.nx();
  std::vector<double> values(static_cast<std::size_t>(9) * nx);
  for (int j = grid.ny() - 1; j >= 0; --j) {
    for (int i = 0; i < nx; ++i) {
      const double t = (grid.lon(i) - grid.region().W) / (grid.region().E - grid.region().W);
      for (int e = 1; e <= 9; ++e)
        values[static_cast<std::size_t>(e - 1) * nx + i] =
            e == 1 ? 10 + 30 * t : -1000 + 3000 * t * (grid.lat(j) > 0 ? 1 : 0.5);
    }
    sink.write_row(j, values);
  }
}

struct Picture {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr,
                                                                             cairo_surface_destroy};
  Rgb at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const auto p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
    return {((p >> 16) & 0xff) / 255.0, ((p >> 8) & 0xff) / 255.0, (p & 0xff) / 255.0};
  }
};

double distance(const Rgb& a, const Rgb& b) {
  return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

struct MapCase {
  const char* R;
  const char* I;
  bool pixel;
  const char* element;
};

void PrintTo(const MapCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel " : " ") << c.element;
}

class MapPicture : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapPicture, IsAPngOfTheLayoutsSizeWhoseColoursSpanTheScale) {
  const MapCase& c = GetParam();
  testing::TempDir dir;
  const GridGeometry grid(parse_region(c.R), parse_increment(c.I), c.pixel);
  const Element element = find_element(c.element);
  const std::string path = dir.file("map.png");
  GridMetadata meta;
  meta.model = "synthetic";
  meta.max_degree = 12;
  const auto nine = console_elements();
  MapWriter map(path, grid, element, RowLayout{{nine.begin(), nine.end()}, grid.nx()}, meta);
  feed_wave(grid, map);
  map.finish();

  // A PNG (its signature) that Cairo reads back, of the layout's size.
  const std::string bytes = testing::read_file(path);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  Picture pic;
  pic.surface.reset(cairo_image_surface_create_from_png(path.c_str()));
  ASSERT_EQ(cairo_surface_status(pic.surface.get()), CAIRO_STATUS_SUCCESS);
  const MapLayout& L = map.layout();
  EXPECT_EQ(cairo_image_surface_get_width(pic.surface.get()), L.width);
  EXPECT_EQ(cairo_image_surface_get_height(pic.surface.get()), L.height);

  // The scale: -max|v|..+max|v| for a signed element, min..max for the height anomaly.
  if (element_info(element).diverging) {
    EXPECT_DOUBLE_EQ(map.scale_low(), -2000);
    EXPECT_DOUBLE_EQ(map.scale_high(), 2000);
  } else {
    EXPECT_NEAR(map.scale_low(), 10, 30.0 / grid.nx());
    EXPECT_NEAR(map.scale_high(), 40, 30.0 / grid.nx());
  }
  auto colour = [&](double t) {
    return element_info(element).diverging ? diverging_colour(t) : sequential_colour(t);
  };
  // Inside the map: the colours of the smallest and the largest value; the colour bar runs
  // from one end of the scale to the other.
  const double lo_t = element_info(element).diverging ? 0.25 : 0.0;  // -1000 on -2000..2000
  double best_lo = 1, best_hi = 1;
  for (int y = L.frame_y + 2; y < L.frame_y + L.frame_h - 2; ++y)
    for (int x = L.frame_x + 2; x < L.frame_x + L.frame_w - 2; ++x) {
      best_lo = std::min(best_lo, distance(pic.at(x, y), colour(lo_t)));
      best_hi = std::min(best_hi, distance(pic.at(x, y), colour(1.0)));
    }
  EXPECT_LT(best_lo, 0.03);
  EXPECT_LT(best_hi, 0.03);
  const int bar_y = L.bar_y + L.bar_h / 2;
  EXPECT_LT(distance(pic.at(L.bar_x + 1, bar_y), colour(0.0)), 0.03);
  EXPECT_LT(distance(pic.at(L.bar_x + L.bar_w - 2, bar_y), colour(1.0)), 0.03);
  // Ticks and labels below the bar, the graticule labels and the title: dark pixels.
  auto dark_in = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgb p = pic.at(x, y);
        n += (p.r + p.g + p.b) < 1.0;
      }
    return n;
  };
  EXPECT_GT(dark_in(L.bar_x, L.bar_y + L.bar_h + 2, L.bar_x + L.bar_w, L.height), 50);
  EXPECT_GT(dark_in(0, 0, L.width, L.frame_y - 2), 50);
  EXPECT_GT(dark_in(0, L.frame_y, L.frame_x - 2, L.frame_y + L.frame_h), 20);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Maps, MapPicture, ::testing::Values(
    MapCase{"g",             "5",   false, "anomaly"},
    MapCase{"100/130/20/45", "0.5", true,  "zeta"},
    MapCase{"170/190/-10/10","2",   false, "Tzz"}));
// clang-format on

// The scales' ends and middle: the diverging one is white-ish grey at zero and blue and red
// at its ends; the sequential one rises in lightness (viridis: dark purple to yellow).
TEST(MapColours, ScalesRunAsDesigned) {
  const Rgb mid = diverging_colour(0.5);
  EXPECT_GT(mid.r + mid.g + mid.b, 2.4);
  EXPECT_GT(diverging_colour(0).b, diverging_colour(0).r);
  EXPECT_GT(diverging_colour(1).r, diverging_colour(1).b);
  auto luminance = [](const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  for (int k = 1; k <= 20; ++k)
    EXPECT_GT(luminance(sequential_colour(k / 20.0)), luminance(sequential_colour((k - 1) / 20.0)));
  EXPECT_LT(distance(sequential_colour(0), Rgb{0x44 / 255.0, 0x01 / 255.0, 0x54 / 255.0}), 0.01);
  EXPECT_LT(distance(sequential_colour(1), Rgb{0xfd / 255.0, 0xe7 / 255.0, 0x25 / 255.0}), 0.01);
}

}  // namespace
}  // namespace quendrill
