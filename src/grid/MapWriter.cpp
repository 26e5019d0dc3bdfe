#include "grid/MapWriter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <tuple>

#include "grid/GmtFigure.hpp"

namespace quendrill {

namespace {

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Maps of 180 degrees of longitude or more are world maps: Robinson, a coarser frame, and
// only the larger islands and lakes.
bool is_world_map(const GridRegion& R) { return R.E - R.W >= 180; }

double width_px(const MapStyle& s) { return s.width_cm / 2.54 * s.dpi; }

// GMT's -J of the style for the region.
std::string projection_option(const MapStyle& s, const GridRegion& R) {
  MapProjection p = s.projection;
  if (p == MapProjection::automatic)
    p = is_world_map(R) ? MapProjection::robinson : MapProjection::cylindrical;
  const std::string lon0 = num((R.W + R.E) / 2);
  const std::string w = num(s.width_cm) + "c";
  switch (p) {
    case MapProjection::cylindrical:  // standard parallel in the middle: the local aspect
      return "-JQ" + lon0 + "/" + num(std::clamp((R.S + R.N) / 2, -80.0, 80.0)) + "/" + w;
    case MapProjection::mercator:
      return "-JM" + lon0 + "/" + w;
    case MapProjection::mollweide:
      return "-JW" + lon0 + "/" + w;
    case MapProjection::robinson:
    case MapProjection::automatic:
      break;
  }
  return "-JN" + lon0 + "/" + w;
}

// True when the file `path` reads as a GMT colour palette table: a line that, past blanks,
// begins with the number of a z-slice and holds a colour after it ("-5000 0/0/255 0
// 255/255/255"), besides comments (#) and B, F, N lines. GMT takes any text for one and
// draws with colours of its own.
bool reads_as_cpt(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    const char* first = line.c_str() + start;
    char* after = nullptr;
    std::strtod(first, &after);
    if (after != first && (*after == ' ' || *after == '\t')) return true;
  }
  return false;
}

std::string default_cmap(const ElementInfo& e) { return e.diverging ? "polar" : "turbo"; }

// The file GMT wrote, into the result file.
void copy_into(const std::string& from, AtomicFile& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw OutputError("cannot draw the map " + to.path() + ": GMT wrote no " + from);
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    if (in.gcount() > 0 && !to.write(std::string_view(buf, static_cast<std::size_t>(in.gcount()))))
      throw OutputError(to.failure());
  }
}

}  // namespace

std::optional<MapProjection> parse_map_projection(std::string_view name) {
  const std::string n = lowercase(name);
  if (n == "auto") return MapProjection::automatic;
  if (n == "cylindrical" || n == "cyl" || n == "equidistant" || name == "Q")
    return MapProjection::cylindrical;
  if (n == "mercator" || n == "merc" || name == "M") return MapProjection::mercator;
  if (n == "robinson" || name == "N") return MapProjection::robinson;
  if (n == "mollweide" || name == "W") return MapProjection::mollweide;
  return std::nullopt;
}

std::vector<std::string> map_projection_names() {
  return {"auto", "cylindrical", "mercator", "robinson", "mollweide"};
}

std::pair<double, double> robust_limits(std::vector<double> values, bool symmetric) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  if (values.empty()) return {-1, 1};
  // Type 7 of Hyndman & Fan (1996): linear between the order statistics around
  // h = (n-1) p.
  auto quantile = [&values](double p) {
    const double h = static_cast<double>(values.size() - 1) * p;
    const auto k = static_cast<std::size_t>(std::floor(h));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    const double a = values[k];
    if (k + 1 >= values.size()) return a;
    const double b =
        *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(k) + 1, values.end());
    return a + (h - static_cast<double>(k)) * (b - a);
  };
  double lo = quantile(0.02);
  double hi = quantile(0.98);
  if (symmetric) {
    hi = std::max(std::fabs(lo), std::fabs(hi));
    lo = -hi;
  }
  if (!(hi > lo)) {  // a constant field
    const double d = lo == 0 ? 1 : std::fabs(lo) * 0.01;
    lo -= d;
    hi += d;
  }
  return {lo, hi};
}

std::pair<std::string, std::string> map_titles(const std::string& model_name, Element element,
                                               const GridMetadata& meta) {
  const std::string title = model_name + ": " + std::string(element_info(element).long_name);
  std::string ellipsoid = meta.ellipsoid.name;
  if (ellipsoid.empty() || ellipsoid == "default") {
    char text[128];
    std::snprintf(text, sizeof text, "normal ellipsoid a = %.10g m, GM = %.10g m3/s2",
                  meta.ellipsoid.a, meta.ellipsoid.GM);
    ellipsoid = text;
  }
  const std::string subtitle = "degree " + std::to_string(meta.max_degree) + ", height " +
                               num(meta.height) + " m, " + ellipsoid;
  return {title, subtitle};
}

MapWriter::MapWriter(std::vector<MapOutput> outputs, const GridGeometry& grid, Element element,
                     RowLayout layout, MapStyle style)
    : outputs_(std::move(outputs)),
      grid_(grid),
      element_(element_info(element)),
      row_layout_(std::move(layout)),
      style_(std::move(style)) {
  const GridRegion& R = grid.region();
  if (style_.range && !(style_.range->second > style_.range->first))
    throw UsageError("--range: the low end must be below the high end");
  if (!(style_.width_cm >= 2 && style_.width_cm <= 100))
    throw UsageError("--width: a map from 2 to 100 cm wide");
  const MapProjection p = style_.projection;
  if (p == MapProjection::mercator && (R.S < -85 || R.N > 85))
    throw UsageError(
        "--projection mercator cannot show latitudes beyond 85 degrees; the region "
        "reaches " +
        num(R.S) + " ... " + num(R.N));
  // The colour map must exist before the work begins; a failure of GMT itself is not the
  // user's doing.
  const std::string cmap = style_.cmap.empty() ? default_cmap(element_) : style_.cmap;
  std::error_code ec;
  if (!style_.cmap.empty() && std::filesystem::is_regular_file(style_.cmap, ec) &&
      !reads_as_cpt(style_.cmap)) {
    throw UsageError("--cmap " + style_.cmap +
                     ": not a GMT colour palette table (no line 'z colour z colour')");
  }
  try {
    GmtFigure check;
    check.call("makecpt", {"-C" + cmap, "-T0/1"});
  } catch (const GmtError& e) {
    if (!style_.cmap.empty()) {
      bool gmt_works = true;
      try {
        GmtFigure plain;
        plain.call("makecpt", {"-C" + default_cmap(element_), "-T0/1"});
      } catch (const GmtError&) {
        gmt_works = false;
      }
      if (gmt_works)
        throw UsageError("--cmap " + style_.cmap +
                         ": GMT knows no such colour map (for example polar, turbo, viridis, "
                         "vik, roma, batlow, haxby, or a .cpt file)");
    }
    throw OutputError(std::string("cannot draw maps: ") + e.what());
  }
  for (const MapOutput& out : outputs_) {
    files_.push_back(std::make_unique<AtomicFile>(out.path));
    if (!files_.back()->is_open()) throw OutputError(files_.back()->failure());
  }
  // At most about two cells of the reduced grid per pixel of the map.
  const double px = width_px(style_);
  const double aspect = (R.N - R.S) / (R.E - R.W);
  rw_ = std::min(grid.nx(), static_cast<int>(std::ceil(2 * px)));
  rh_ = std::min(grid.ny(), static_cast<int>(std::ceil(2 * px * std::max(1.0, aspect))));
  rw_ = std::max(rw_, std::min(grid.nx(), 2));
  rh_ = std::max(rh_, std::min(grid.ny(), 2));
  sum_.assign(static_cast<std::size_t>(rw_) * rh_, 0.0);
  count_.assign(sum_.size(), 0);
  cell_of_column_.resize(static_cast<std::size_t>(grid.nx()));
  for (int i = 0; i < grid.nx(); ++i)
    cell_of_column_[i] = static_cast<int>(static_cast<long long>(i) * rw_ / grid.nx());
}

void MapWriter::write_row(int j, std::span<const double> values) {
  const int nx = grid_.nx();
  const int cell_row = static_cast<int>(static_cast<long long>(j) * rh_ / grid_.ny());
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
  std::vector<double> mean(sum_.size());
  for (std::size_t k = 0; k < sum_.size(); ++k)
    mean[k] = count_[k] > 0 ? sum_[k] / count_[k] : std::nan("");
  std::tie(low_, high_) = style_.range ? *style_.range : robust_limits(mean, element_.diverging);

  const GridRegion& R = grid_.region();
  GmtGrid g{R.W, R.E, R.S, R.N, rw_, rh_, grid_.pixel(), mean.data()};
  // A reduced grid: its cells tile the region.
  if (rw_ != grid_.nx() || rh_ != grid_.ny()) g.pixel = true;

  const bool world = is_world_map(R);
  const std::string Rarg = "-R" + num(R.W) + "/" + num(R.E) + "/" + num(R.S) + "/" + num(R.N);
  const std::string J = projection_option(style_, R);
  std::vector<std::string> image = {Rarg, J, "-E" + std::to_string(style_.dpi), "-nb"};
  if (world) {
    image.push_back("-Bxa60g60");
    image.push_back("-Bya30g30");
  } else {
    image.push_back("-Bafg");
  }
  std::string title = "-BWSne+t" + gmt_text(style_.title);
  if (!style_.subtitle.empty()) title += "+s" + gmt_text(style_.subtitle);
  image.push_back(title);
  const std::string label =
      std::string(element_.long_name) + " [" + std::string(element_.unit->symbol) + "]";
  try {
    GmtFigure fig;
    fig.set_defaults({{"FORMAT_GEO_MAP", "ddd:mm:ssF"},  // 30°N, 120°W
                      {"MAP_FRAME_TYPE", "plain"},
                      {"COLOR_NAN", "200"},                      // no value: light grey
                      {"MAP_GRID_PEN_PRIMARY", "0.25p,gray40"},  // opaque: PNG through gs
                      {"FONT_TITLE", "14p,Helvetica,black"},
                      {"FONT_SUBTITLE", "10p,Helvetica,black"},
                      {"FONT_ANNOT_PRIMARY", "8p"},
                      {"FONT_LABEL", "8p"},
                      {"MAP_TITLE_OFFSET", "4p"}});
    // -D: values beyond the ends take the end colours.
    fig.call("makecpt", {"-C" + (style_.cmap.empty() ? default_cmap(element_) : style_.cmap),
                         "-T" + num(low_) + "/" + num(high_), "-D"});
    fig.call_with_grid("grdimage", g, image);
    // -A: the smallest island or lake drawn, km^2: 5000 on a world map, on a regional one
    // about a 100000th of the region, at most 100.
    if (style_.coastlines) {
      const double km_per_deg = 111.2;
      const double area = (R.E - R.W) * (R.N - R.S) * km_per_deg * km_per_deg *
                          std::cos((R.S + R.N) / 2 * std::numbers::pi / 180);
      fig.call("coast", {Rarg, J, "-W0.35p,black", world ? "-Dl" : "-Da+f",
                         "-A" + num(world ? 5000 : std::min(100.0, area / 1e5))});
    }
    fig.call("colorbar", {"-DJBC+w" + num(style_.width_cm * 0.7) + "c/0.3c+o0/0.8c+h+e",
                          "-Bxaf+l" + gmt_text(label)});
    for (std::size_t k = 0; k < outputs_.size(); ++k)
      copy_into(fig.convert(outputs_[k].format == MapFormat::png, style_.dpi), *files_[k]);
  } catch (const GmtError& e) {
    throw OutputError("cannot draw the map " + outputs_.front().path + ": " + e.what());
  }
  for (const auto& f : files_)
    if (!f->commit()) throw OutputError(f->failure());
}

}  // namespace quendrill
