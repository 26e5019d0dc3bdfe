#include "formats/ModelReader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Errors.hpp"
#include "core/NormalGravity.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"
#include "formats/GzipText.hpp"
#include "formats/LineReader.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/NativeModelLoader.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

bool is_icgem_keyword(std::string_view key) {
  static constexpr std::string_view keys[] = {
      "begin_of_head",    "end_of_head", "product_type", "modelname", "earth_gravity_constant",
      "gravity_constant", "max_degree",  "gfc",          "gfct"};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The format of a text: an ICGEM header keyword among its first lines, or else its first
// line: a native header (two numbers, not both integers, or fewer than four values) or a
// plain record n m C S.
ModelFormat sniff_format(const std::string& text_path, const std::string& display_path) {
  LineReader in(text_path);
  std::string line;
  std::vector<std::string_view> fields;
  if (!in.next(line)) {
    if (in.error()) throw InputError(display_path, "cannot read");
    throw InputError(display_path, "empty file");
  }
  const std::string first = line;
  for (int k = 0; k < 5000; ++k) {
    split_fields(line, fields);
    if (!fields.empty() && is_icgem_keyword(fields[0])) return ModelFormat::Icgem;
    if (!in.next(line)) break;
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
  throw InputError(display_path, 1,
                   "unknown model format: expected an ICGEM header ending in end_of_head, a "
                   "native header line \"GM/1e14 a\", or records \"n m C S\"");
}

}  // namespace

DetectedFormat detect_model_format(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw InputError(path, std::string("cannot open: ") + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw InputError(path, "cannot open: is a directory");
  if (LineReader probe(path); !probe.is_open()) {
    throw InputError(path, std::string("cannot open: ") + std::strerror(errno));
  }
  DetectedFormat detected;
  detected.gzip = has_gzip_magic(path);
  detected.format = TextFile{path, detected.gzip}.pass(
      [&](const std::string& text_path) { return sniff_format(text_path, path); });
  return detected;
}

LoadedModel read_model(const std::string& path, const ModelReadOptions& options) {
  LoadedModel model;
  model.path = path;
  model.detected = detect_model_format(path);
  model.model_name = std::filesystem::path(path).filename().string();
  model.tide_system = "unknown";
  model.norm = "fully_normalized";
  const TextFile text{path, model.detected.gzip};
  switch (model.detected.format) {
    case ModelFormat::Native:
      read_native_model(text, options, model);
      break;
    case ModelFormat::Icgem:
      read_icgem_model(text, options, model);
      break;
    case ModelFormat::Table:
      read_table_model(text, options, model);
      break;
  }
  return model;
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

// ---------------------------------------------------------------- CoefficientSink

CoefficientSink::CoefficientSink(LoadedModel& model, int limit) : model_(model), limit_(limit) {}

void CoefficientSink::reserve(int N) {
  N = std::min(N, limit_);
  if (N <= allocated_ && !model_.C.empty()) return;
  allocated_ = std::max(N, allocated_);
  model_.C.resize(cnm_index(allocated_, allocated_) + 1, 0.0);
  model_.S.resize(cnm_index(allocated_, allocated_) + 1, 0.0);
  if (!model_.sigma_C.empty()) {
    model_.sigma_C.resize(model_.C.size(), 0.0);
    model_.sigma_S.resize(model_.S.size(), 0.0);
  }
}

void CoefficientSink::set_sigma(int n, int m, double sigma_C, double sigma_S) {
  if (n == 0 || n > std::min(limit_, allocated_)) return;  // after set(n, m, ...)
  if (model_.sigma_C.empty()) {
    model_.sigma_C.assign(model_.C.size(), 0.0);
    model_.sigma_S.assign(model_.S.size(), 0.0);
  }
  model_.sigma_C[cnm_index(n, m)] = sigma_C;
  model_.sigma_S[cnm_index(n, m)] = sigma_S;
}

void CoefficientSink::set(int n, int m, double C, double S) {
  const std::size_t k = cnm_index(n, m);
  if (k >= seen_.size()) {
    const int degree = std::min(std::max(n, highest_ + highest_ / 2 + 8), max_model_degree);
    seen_.resize(cnm_index(degree + 1, 0), false);
  }
  if (!seen_[k]) {
    seen_[k] = true;
    ++distinct_;
  }
  highest_ = std::max(highest_, n);
  if (n == 0) {
    model_.C00 = C;
    return;
  }
  if (n > limit_) return;
  if (n > allocated_) reserve(std::max(n, allocated_ + allocated_ / 2));
  model_.C[k] = C;
  model_.S[k] = S;
}

double* CoefficientSink::C_at(int n, int m) {
  if (n == 0) return &model_.C00;
  return n <= std::min(limit_, allocated_) ? &model_.C[cnm_index(n, m)] : nullptr;
}

double* CoefficientSink::S_at(int n, int m) {
  if (n == 0) return nullptr;
  return n <= std::min(limit_, allocated_) ? &model_.S[cnm_index(n, m)] : nullptr;
}

void CoefficientSink::finish() {
  model_.kept_degree = std::min(limit_, model_.max_degree);
  reserve(model_.kept_degree);
  // Columns of zeros are no standard deviations.
  const auto zero = [](double x) { return x == 0.0; };
  if (std::all_of(model_.sigma_C.begin(), model_.sigma_C.end(), zero) &&
      std::all_of(model_.sigma_S.begin(), model_.sigma_S.end(), zero)) {
    model_.sigma_C.clear();
    model_.sigma_S.clear();
  }
  model_.coefficient_count = distinct_;
}

}  // namespace quendrill
