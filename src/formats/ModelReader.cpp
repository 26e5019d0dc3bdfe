#include "formats/ModelReader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/InputText.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

bool is_icgem_keyword(std::string_view key) {
  static constexpr std::string_view keys[] = {
      "begin_of_head",    "end_of_head", "product_type", "modelname", "earth_gravity_constant",
      "gravity_constant", "max_degree",  "gfc",          "gfct"};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Five significant digits, the exponent without its plus sign and leading zeros: 4.9028e12.
std::string g_text(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5g", x);
  std::string s = buf;
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    std::size_t digits = e + 1;
    std::string sign;
    if (s[digits] == '+' || s[digits] == '-') {
      if (s[digits] == '-') sign = "-";
      ++digits;
    }
    while (digits + 1 < s.size() && s[digits] == '0') ++digits;
    s = s.substr(0, e + 1) + sign + s.substr(digits);
  }
  return s;
}

// Formats users have that the program names but does not read.
[[noreturn]] void foreign(const std::string& path, long line, const std::string& what) {
  throw InputError(path, line,
                   what +
                       ": quendrill reads Earth models in the ICGEM, GRACE Level-2 GSM, "
                       "native and plain-table formats");
}

// A PDS SHADR table begins with a header record "R_ref, GM, sigma_GM, degree, order,
// normalization, lon_ref, lat_ref" (km, km^3/s^2), its records "n, m, C, S, sC, sS"
// separated by commas.
bool is_shadr_header(std::string_view line, double& radius_km, double& GM_km, int& degree) {
  if (std::count(line.begin(), line.end(), ',') < 7) return false;
  std::vector<std::string_view> f;
  split_fields(line, f);
  double v[8];
  for (int k = 0; k < 8; ++k) {
    if (static_cast<int>(f.size()) <= k || !parse_real(f[static_cast<std::size_t>(k)], v[k])) {
      return false;
    }
  }
  int order = 0;
  if (!parse_int(f[3], degree) || !parse_int(f[4], order) || degree < 1 || order < 1 ||
      !(v[0] > 0) || !(v[1] > 0)) {
    return false;
  }
  radius_km = v[0];
  GM_km = v[1];
  return true;
}

// The format of a text: a GSM YAML header, an ICGEM header keyword among its first lines,
// or else its first line: a native header (two numbers, not both integers, or fewer than
// four values) or a plain record n m C S. Formats that are named but not read throw.
ModelFormat sniff_format(std::string_view text, const std::string& path) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    throw InputError(path, "empty file");
  }
  std::vector<std::string_view> fields;
  bool shm = false;
  bool yaml = false;
  std::size_t p = 0;
  for (long ln = 1; ln <= 5000 && p < text.size() && p < (std::size_t{1} << 20); ++ln) {
    const std::string_view line = line_from(text, p);
    const std::size_t nl = text.find('\n', p);
    p = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line.size() > model_line_limit) {
      if (ln > 1) break;  // the reader of the format will name it
      throw InputError(path, ln,
                       "unknown model format: line longer than " +
                           std::to_string(model_line_limit) + " characters");
    }
    split_fields(line, fields);
    if (fields.empty()) continue;
    const std::string_view key = fields[0];
    if (line.rfind("# End of YAML header", 0) == 0) return ModelFormat::Gsm;
    if (ln == 1 && line.rfind("header:", 0) == 0) yaml = true;
    if (key == "PDS_VERSION_ID") {
      foreign(path, ln,
              "a PDS label (it describes a data file such as a SHADR table, which is no Earth "
              "model either)");
    }
    if ((ln == 1 && key == "FIRST") || key == "SHM") shm = true;
    if (key == "GRCOF2" && shm) {
      foreign(path, ln,
              "the SHM format (FIRST/SHM header lines, GRCOF2 records) of older GFZ models and "
              "GRACE releases; use the model's ICGEM file or a GSM file of release 6 (YAML "
              "header)");
    }
    if (!yaml && is_icgem_keyword(key)) return ModelFormat::Icgem;
  }
  if (yaml) throw InputError(path, "GSM YAML header without '# End of YAML header'");
  const std::string_view first = line_from(text, 0);
  double radius_km = 0.0;
  double GM_km = 0.0;
  int degree = 0;
  if (is_shadr_header(first, radius_km, GM_km, degree)) {
    foreign(path, 1,
            "a PDS SHADR table (reference radius " + g_text(radius_km) + " km, GM " +
                g_text(GM_km) + " km^3/s^2, degree " + std::to_string(degree) +
                "), the format of the Moon's and the planets' models");
  }
  split_fields(first, fields);
  double v1 = 0.0;
  double v2 = 0.0;
  int n = 0;
  int m = 0;
  if (fields.size() >= 2 && parse_real(fields[0], v1) && parse_real(fields[1], v2)) {
    const bool integers = parse_int(fields[0], n) && parse_int(fields[1], m);
    if (!integers || fields.size() < 4) return ModelFormat::Native;
    if (parse_real(fields[2], v1) && parse_real(fields[3], v2)) return ModelFormat::Table;
  }
  const bool binary = std::any_of(first.begin(), first.end(), [](char c) {
    return c == '\0' || (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\v');
  });
  throw InputError(path, 1,
                   std::string("unknown model format") + (binary ? " (binary data)" : "") +
                       ": expected an ICGEM header ending in end_of_head, a GSM YAML header, "
                       "a native header line \"GM/1e14 a\", or records \"n m C S\"");
}

void throw_if_empty(const InputText& input, const std::string& path) {
  if (input.text().empty()) {
    throw InputError(path, input.gzip() ? "empty file (gzip-compressed)" : "empty file");
  }
}

InputText read_text(const std::string& path, std::uint64_t budget) {
  InputTextLimits limits;
  limits.max_bytes = budget;
  limits.max_line = model_line_limit;
  return InputText::read(path, limits);
}

// Bodies whose models ICGEM and PDS distribute, by GM (m^3/s^2).
struct Body {
  const char* name;
  double GM;
};
// clang-format off
constexpr Body bodies[] = {
    {"the Moon", 4.9028e12},    {"Mars", 4.282837e13},      {"Venus", 3.24859e14},
    {"Mercury", 2.2032e13},     {"Ceres", 6.2629e10},       {"Vesta", 1.7288e10},
    {"Jupiter", 1.26686534e17}, {"Io", 5.959916e12},        {"Europa", 3.202739e12},
    {"Ganymede", 9.887834e12},  {"Callisto", 7.179289e12},  {"Titan", 8.978e12},
    {"the Sun", 1.32712440018e20}};
// clang-format on
constexpr double earth_GM = 3.986004418e14;  // m^3/s^2 (IERS Conventions 2010)
constexpr double earth_a = 6378137.0;        // m (GRS80)

}  // namespace

std::string body_with_GM(double GM) {
  for (const Body& b : bodies) {
    if (std::fabs(GM / b.GM - 1.0) <= 0.02) return b.name;
  }
  return "";
}

bool is_earth_GM(double GM) { return std::isfinite(GM) && std::fabs(GM / earth_GM - 1.0) <= 0.01; }

bool is_earth_radius(double radius) {
  return std::isfinite(radius) && std::fabs(radius / earth_a - 1.0) <= 0.01;
}

void check_earth_constants(const ModelSource& source, long line, double GM, double radius,
                           const std::string& body) {
  auto refuse = [&](const std::string& what) {
    if (line > 0) throw InputError(source.path, line, what);
    throw InputError(source.path, what);
  };
  const bool earth_GM_ok = is_earth_GM(GM);
  std::string name = body == "?" ? "" : body;
  if (!earth_GM_ok && name.empty()) name = body_with_GM(GM);
  if (!name.empty()) {
    refuse("model of " + name + " (GM " + g_text(GM) +
           "): quendrill computes Earth gravity field elements");
  }
  if (!earth_GM_ok) {
    refuse("GM " + g_text(GM) + " m^3/s^2: not an Earth model's (3.986e14 m^3/s^2 within 1 %)");
  }
  if (!is_earth_radius(radius)) {
    refuse("reference radius " + g_text(radius) +
           " m: not an Earth model's (6378137 m within 1 %)");
  }
}

DetectedFormat detect_model_format(const std::string& path) {
  const InputText text = read_text(path, default_memory_budget());
  throw_if_empty(text, path);
  return {sniff_format(text.text(), path), text.gzip()};
}

namespace {

void read_as(ModelFormat format, const ModelSource& source, const ModelReadOptions& options,
             LoadedModel& model) {
  switch (format) {
    case ModelFormat::Native:
      read_native_model(source, options, model);
      break;
    case ModelFormat::Icgem:
      read_icgem_model(source, options, model);
      break;
    case ModelFormat::Table:
      read_table_model(source, options, model);
      break;
    case ModelFormat::Gsm:
      read_gsm_model(source, options, model);
      break;
  }
}

}  // namespace

ModelHead read_model_head(const std::string& path) {
  InputTextLimits limits;
  limits.max_bytes = default_memory_budget();
  limits.max_line = model_line_limit;
  limits.prefix = model_head_bytes;
  const InputText input = InputText::read(path, limits);
  throw_if_empty(input, path);
  ModelHead head;
  head.detected = {sniff_format(input.text(), path), input.gzip()};
  LoadedModel model;
  model.tide_system = "unknown";
  const ModelSource source{path, input.text(), input.heap_bytes()};
  if (head.detected.format == ModelFormat::Icgem) {
    head.max_degree = read_icgem_head(source, model);
  } else if (!input.cut()) {
    ModelReadOptions options;
    options.memory_budget = default_memory_budget();
    read_as(head.detected.format, source, options, model);
    head.max_degree = model.max_degree;
  } else if (head.detected.format == ModelFormat::Gsm) {
    head.max_degree = read_gsm_head(source, model).value_or(-1);
  }
  head.tide_system = model.tide_system;
  return head;
}

LoadedModel read_model(const std::string& path, const ModelReadOptions& options_in) {
  ModelReadOptions options = options_in;
  if (options.memory_budget == 0) options.memory_budget = default_memory_budget();
  options.threads = std::max(1, options.threads);
  if (options.degree_limit > max_model_degree) options.degree_limit = max_model_degree;

  const InputText input = read_text(path, options.memory_budget);
  throw_if_empty(input, path);
  LoadedModel model;
  model.path = path;
  model.detected = {sniff_format(input.text(), path), input.gzip()};
  model.model_name = std::filesystem::path(path).filename().string();
  model.tide_system = "unknown";
  model.norm = "fully_normalized";
  const ModelSource source{path, input.text(), input.heap_bytes()};
  read_as(model.detected.format, source, options, model);
  return model;
}

std::optional<ModelScale> coefficient_scale(const LoadedModel& model, const Ellipsoid& normal) {
  if (model.detected.format == ModelFormat::Native && normal.name == program_ellipsoid().name) {
    return std::nullopt;
  }
  return ModelScale{model.GM > 0 ? model.GM : normal.GM,
                    model.radius > 0 ? model.radius : normal.a};
}

std::vector<double> degree_variances(const LoadedModel& model) {
  std::vector<double> c(static_cast<std::size_t>(model.kept_degree) + 1, 0.0);
  c[0] = model.C00 * model.C00;
  for (int n = 1; n <= model.kept_degree; ++n) {
    double sum = 0.0;
    for (int m = 0; m <= n; ++m) {
      const double C = model.C[cnm_index(n, m)];
      const double S = model.S[cnm_index(n, m)];
      sum += C * C + S * S;
    }
    c[n] = sum;
  }
  return c;
}

std::optional<double> modified_julian_date(int year, int month, int day) {
  static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > month_days[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // Days from 1970-01-01 (Hinnant, "chrono-compatible low-level date algorithms").
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  return static_cast<double>(days + 40587);
}

std::string epoch_text(double mjd) {
  // Civil date of an MJD (Hinnant's civil_from_days), the time to the minute.
  long minutes = std::lround(mjd * 1440.0);
  const long z = (minutes >= 0 ? minutes : minutes - 1439) / 1440 - 40587 + 719468;
  minutes -= (z + 40587 - 719468) * 1440;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char buf[128];
  if (minutes == 0) {
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
  } else {
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld %02ld:%02ld", y, m, d, minutes / 60,
                  minutes % 60);
  }
  return buf;
}

}  // namespace quendrill
