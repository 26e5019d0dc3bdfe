#include "grid/MapWriter.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>

namespace quendrill {

namespace {

// ---- colour spaces: sRGB (IEC 61966-2-1), CIE XYZ and CIELAB for the D65 white ----

struct Lab {
  double L = 0, a = 0, b = 0;
};

constexpr double white_X = 0.95047, white_Y = 1.0, white_Z = 1.08883;

double srgb_to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double linear_to_srgb(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
double lab_f(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}
double lab_f_inv(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

Lab to_lab(const Rgb& c) {
  const double r = srgb_to_linear(c.r), g = srgb_to_linear(c.g), b = srgb_to_linear(c.b);
  const double X = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double Z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = lab_f(X / white_X), fy = lab_f(Y / white_Y), fz = lab_f(Z / white_Z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Rgb to_rgb(const Lab& c) {
  const double fy = (c.L + 16) / 116;
  const double X = white_X * lab_f_inv(fy + c.a / 500);
  const double Y = white_Y * lab_f_inv(fy);
  const double Z = white_Z * lab_f_inv(fy - c.b / 200);
  const double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
  const double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
  const double b = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
  return {linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b)};
}

Rgb hex(unsigned v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

// ---- Moreland's Msh space: M = |Lab|, s = angle from the lightness axis, h = hue ----

struct Msh {
  double M = 0, s = 0, h = 0;
};

Msh to_msh(const Lab& c) {
  const double M = std::sqrt(c.L * c.L + c.a * c.a + c.b * c.b);
  return {M, std::acos(c.L / M), std::atan2(c.b, c.a)};
}
Lab to_lab(const Msh& c) {
  return {c.M * std::cos(c.s), c.M * std::sin(c.s) * std::cos(c.h),
          c.M * std::sin(c.s) * std::sin(c.h)};
}

// The hue of an unsaturated colour of magnitude M_unsat next to a saturated one, spun so
// that the interpolation turns towards the saturated hue (Moreland 2009, sect. 5).
double adjust_hue(const Msh& sat, double M_unsat) {
  if (sat.M >= M_unsat) return sat.h;
  const double spin =
      sat.s * std::sqrt(M_unsat * M_unsat - sat.M * sat.M) / (sat.M * std::sin(sat.s));
  return sat.h > -std::numbers::pi / 3 ? sat.h + spin : sat.h - spin;
}

Rgb moreland(const Rgb& c1, const Rgb& c2, double t) {
  Msh a = to_msh(to_lab(c1));
  Msh b = to_msh(to_lab(c2));
  if (a.s > 0.05 && b.s > 0.05 && std::fabs(a.h - b.h) > std::numbers::pi / 3) {
    const double M_mid = std::max({a.M, b.M, 88.0});  // white in the middle
    if (t < 0.5) {
      b = {M_mid, 0, 0};
      t = 2 * t;
    } else {
      a = {M_mid, 0, 0};
      t = 2 * t - 1;
    }
  }
  if (a.s < 0.05 && b.s > 0.05) {
    a.h = adjust_hue(b, a.M);
  } else if (b.s < 0.05 && a.s > 0.05) {
    b.h = adjust_hue(a, b.M);
  }
  const Msh m{(1 - t) * a.M + t * b.M, (1 - t) * a.s + t * b.s, (1 - t) * a.h + t * b.h};
  return to_rgb(to_lab(m));
}

// ---- ticks and labels ----

// A step of 1, 2 or 5 times a power of ten giving about `target` intervals over `span`.
double nice_step(double span, int target) {
  const double raw = span / target;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double f : {1.0, 2.0, 5.0, 10.0})
    if (f * p >= raw) return f * p;
  return 10 * p;
}

// A graticule step in degrees: one of the usual divisions of the degree and of the circle.
double graticule_step(double span) {
  constexpr std::array<double, 16> steps = {
      1.0 / 60, 2.0 / 60, 5.0 / 60, 10.0 / 60, 0.25, 0.5, 1, 2, 5, 10, 15, 20, 30, 45, 60, 90};
  for (const double s : steps)
    if (span / s <= 8) return s;
  return 90;
}

std::string format_value(double v, double step) {
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < 1e-12 * step ? 0.0 : v);
  return buf;
}

std::string format_angle(double v, double step, const char* pos, const char* neg) {
  const double a = std::fabs(v);
  std::string text;
  if (step >= 1 || std::fabs(a - std::round(a)) < 1e-9) {
    text = format_value(a, 1);
  } else {
    const int minutes = static_cast<int>(std::lround((a - std::floor(a)) * 60));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f°%02d'", std::floor(a), minutes);
    text = buf;
    return text + (v > 0 ? pos : neg);
  }
  text += "°";
  if (a < 1e-9 || (pos[0] == 'E' && std::fabs(a - 180) < 1e-9)) return text;
  return text + (v > 0 ? pos : neg);
}

std::string format_lon(double lon, double step) {
  double v = std::fmod(lon, 360.0);
  if (v > 180) v -= 360;
  if (v <= -180) v += 360;
  return format_angle(v, step, "E", "W");
}

std::string format_lat(double lat, double step) { return format_angle(lat, step, "N", "S"); }

void show_text(cairo_t* cr, const std::string& text, double x, double y, double align_x,
               double align_y) {
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_move_to(cr, x - ext.x_bearing - align_x * ext.width,
                y - ext.y_bearing - align_y * ext.height);
  cairo_show_text(cr, text.c_str());
}

cairo_status_t write_png_chunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<AtomicFile*>(closure);
  return out->write(std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

Rgb sequential_colour(double t) {
  // clang-format off
  static const std::array<Rgb, 10> viridis = {
      hex(0x440154), hex(0x482878), hex(0x3e4a89), hex(0x31688e), hex(0x26828e),
      hex(0x1f9e89), hex(0x35b779), hex(0x6dcd59), hex(0xb4de2c), hex(0xfde725)};
  // clang-format on
  t = std::clamp(t, 0.0, 1.0) * (viridis.size() - 1);
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(t), viridis.size() - 2);
  const double f = t - k;
  const Lab a = to_lab(viridis[k]);
  const Lab b = to_lab(viridis[k + 1]);
  return to_rgb(Lab{(1 - f) * a.L + f * b.L, (1 - f) * a.a + f * b.a, (1 - f) * a.b + f * b.b});
}

Rgb diverging_colour(double t) {
  static const Rgb cool{0.230, 0.299, 0.754};
  static const Rgb warm{0.706, 0.016, 0.150};
  return moreland(cool, warm, std::clamp(t, 0.0, 1.0));
}

MapLayout map_layout(const GridGeometry& grid) {
  const GridRegion& R = grid.region();
  MapLayout l;
  const double width_deg = R.E - R.W;
  const double height_deg = R.N - R.S;
  l.px_per_deg = std::min(1000 / width_deg, 640 / height_deg);
  l.frame_w = std::max(1, static_cast<int>(std::lround(width_deg * l.px_per_deg)));
  l.frame_h = std::max(1, static_cast<int>(std::lround(height_deg * l.px_per_deg)));
  const int content_w = std::max(l.frame_w, 560);
  l.width = content_w + 90 + 40;
  l.frame_x = 90 + (content_w - l.frame_w) / 2;
  l.frame_y = 56;
  l.bar_w = std::min(content_w, 600);
  l.bar_h = 16;
  l.bar_x = 90 + (content_w - l.bar_w) / 2;
  l.bar_y = l.frame_y + l.frame_h + 40;
  l.height = l.bar_y + l.bar_h + 56;
  return l;
}

MapWriter::MapWriter(const std::string& path, const GridGeometry& grid, Element element,
                     RowLayout layout, const GridMetadata& meta)
    : out_(path),
      grid_(grid),
      element_(element_info(element)),
      row_layout_(std::move(layout)),
      meta_(meta),
      layout_(map_layout(grid)) {
  if (!out_.is_open()) throw OutputError("cannot create " + path);
  rw_ = std::min(grid.nx(), layout_.frame_w);
  rh_ = std::min(grid.ny(), layout_.frame_h);
  sum_.assign(static_cast<std::size_t>(rw_) * rh_, 0.0);
  count_.assign(sum_.size(), 0);
  cell_of_column_.resize(static_cast<std::size_t>(grid.nx()));
  for (int i = 0; i < grid.nx(); ++i)
    cell_of_column_[i] = static_cast<int>(static_cast<long long>(i) * rw_ / grid.nx());
}

void MapWriter::write_row(int j, std::span<const double> values) {
  const int nx = grid_.nx();
  const int ny = grid_.ny();
  const int cell_row = static_cast<int>(static_cast<long long>(ny - 1 - j) * rh_ / ny);
  const double* v = row_layout_.of(element_.id, values).data();
  double* s = sum_.data() + static_cast<std::size_t>(cell_row) * rw_;
  int* c = count_.data() + static_cast<std::size_t>(cell_row) * rw_;
  for (int i = 0; i < nx; ++i) {
    if (!std::isfinite(v[i])) continue;
    s[cell_of_column_[i]] += v[i];
    ++c[cell_of_column_[i]];
  }
}

void MapWriter::finish() {
  // The scale: symmetric about zero for signed quantities, min..max otherwise.
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t k = 0; k < sum_.size(); ++k) {
    if (count_[k] == 0) continue;
    sum_[k] /= count_[k];
    lo = std::min(lo, sum_[k]);
    hi = std::max(hi, sum_[k]);
  }
  if (!(lo <= hi)) lo = hi = 0;
  if (element_.diverging) {
    hi = std::max(std::fabs(lo), std::fabs(hi));
    lo = -hi;
  }
  if (!(hi > lo)) {  // a constant field: a scale of one unit about it
    lo -= 0.5;
    hi += 0.5;
  }
  low_ = lo;
  high_ = hi;
  std::array<Rgb, 256> lut;
  for (int k = 0; k < 256; ++k)
    lut[k] = element_.diverging ? diverging_colour(k / 255.0) : sequential_colour(k / 255.0);
  auto lut_colour = [&](double v) {
    const double t = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    return lut[static_cast<int>(std::lround(t * 255))];
  };

  const MapLayout& L = layout_;
  std::unique_ptr<cairo_surface_t, CairoDeleter> picture(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, L.width, L.height));
  std::unique_ptr<cairo_surface_t, CairoDeleter> raster(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rw_, rh_));
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(raster.get()) != CAIRO_STATUS_SUCCESS)
    throw OutputError("cannot draw the map " + out_.path() + " (out of memory)");

  // The reduced grid, north row first; cells without a value stay transparent.
  cairo_surface_flush(raster.get());
  unsigned char* data = cairo_image_surface_get_data(raster.get());
  const int stride = cairo_image_surface_get_stride(raster.get());
  for (int y = 0; y < rh_; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < rw_; ++x) {
      const std::size_t k = static_cast<std::size_t>(y) * rw_ + x;
      if (count_[k] == 0) {
        row[x] = 0;
        continue;
      }
      const Rgb c = lut_colour(sum_[k]);
      row[x] = 0xff000000u | (static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16) |
               (static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8) |
               static_cast<std::uint32_t>(std::lround(c.b * 255));
    }
  }
  cairo_surface_mark_dirty(raster.get());

  std::unique_ptr<cairo_t, CairoDeleter> cr_owner(cairo_create(picture.get()));
  cairo_t* cr = cr_owner.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  // The map: cells centred on the nodes, clipped to the region.
  const GridRegion& R = grid_.region();
  const double half_x = grid_.pixel() ? 0 : grid_.dlon() / 2;
  const double half_y = grid_.pixel() ? 0 : grid_.dlat() / 2;
  const double x_of_lon = L.frame_x - R.W * L.px_per_deg;
  auto map_x = [&](double lon) { return x_of_lon + lon * L.px_per_deg; };
  auto map_y = [&](double lat) { return L.frame_y + (R.N - lat) * L.px_per_deg; };
  cairo_save(cr);
  cairo_rectangle(cr, L.frame_x, L.frame_y, L.frame_w, L.frame_h);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);  // no value: light grey
  cairo_paint(cr);
  const double x0 = map_x(R.W - half_x), x1 = map_x(R.E + half_x);
  const double y0 = map_y(R.N + half_y), y1 = map_y(R.S - half_y);
  cairo_translate(cr, x0, y0);
  cairo_scale(cr, (x1 - x0) / rw_, (y1 - y0) / rh_);
  cairo_set_source_surface(cr, raster.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);

  // The graticule and its labels.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  const double lon_step = graticule_step(R.E - R.W);
  const double lat_step = graticule_step(R.N - R.S);
  cairo_set_line_width(cr, 0.6);
  for (double lon = std::ceil(R.W / lon_step - 1e-9) * lon_step; lon <= R.E + 1e-9 * lon_step;
       lon += lon_step) {
    const double x = std::round(map_x(lon)) + 0.5;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_move_to(cr, x, L.frame_y);
    cairo_line_to(cr, x, L.frame_y + L.frame_h);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    show_text(cr, format_lon(lon, lon_step), x, L.frame_y + L.frame_h + 6, 0.5, 0);
  }
  for (double lat = std::ceil(R.S / lat_step - 1e-9) * lat_step; lat <= R.N + 1e-9 * lat_step;
       lat += lat_step) {
    const double y = std::round(map_y(lat)) + 0.5;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_move_to(cr, L.frame_x, y);
    cairo_line_to(cr, L.frame_x + L.frame_w, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    show_text(cr, format_lat(lat, lat_step), L.frame_x - 6, y, 1, 0.5);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, L.frame_x + 0.5, L.frame_y + 0.5, L.frame_w - 1, L.frame_h - 1);
  cairo_stroke(cr);

  // The title.
  char height_text[64];
  std::snprintf(height_text, sizeof height_text, "%g", meta_.height);
  const std::string title = meta_.model + "  |  " + std::string(element_.long_name) +
                            "  |  degree " + std::to_string(meta_.max_degree) + "  |  height " +
                            height_text + " m";
  cairo_set_font_size(cr, 15);
  show_text(cr, title, L.width / 2.0, 18, 0.5, 0);

  // The colour bar, its ticks and the unit.
  for (int x = 0; x < L.bar_w; ++x) {
    const Rgb c = lut_colour(lo + (hi - lo) * (x + 0.5) / L.bar_w);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, L.bar_x + x, L.bar_y, 1, L.bar_h);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, L.bar_x + 0.5, L.bar_y + 0.5, L.bar_w - 1, L.bar_h - 1);
  cairo_stroke(cr);
  cairo_set_font_size(cr, 12);
  const double step = nice_step(hi - lo, 6);
  for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + 1e-9 * step; v += step) {
    const double x = std::round(L.bar_x + (v - lo) / (hi - lo) * L.bar_w) + 0.5;
    cairo_move_to(cr, x, L.bar_y + L.bar_h);
    cairo_line_to(cr, x, L.bar_y + L.bar_h + 4);
    cairo_stroke(cr);
    show_text(cr, format_value(v, step), x, L.bar_y + L.bar_h + 6, 0.5, 0);
  }
  show_text(cr, std::string(element_.long_name) + " [" + std::string(element_.unit->symbol) + "]",
            L.bar_x + L.bar_w / 2.0, L.bar_y + L.bar_h + 24, 0.5, 0);
  cairo_surface_flush(picture.get());

  if (cairo_surface_write_to_png_stream(picture.get(), write_png_chunk, &out_) !=
          CAIRO_STATUS_SUCCESS ||
      !out_.commit())
    throw OutputError("cannot write " + out_.path());
}

}  // namespace quendrill
