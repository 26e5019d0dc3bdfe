// GRACE and GRACE-FO Level-2 GSM files (release 6 on, "GRACE-FO Level-2 Data Product User
// Handbook", JPL D-103922): a YAML header up to the line "# End of YAML header", then
//   GRCOF2 n m C S sigmaC sigmaS t0 t1 flags
// records, fully normalized, with the interval of the data (yyyymmdd.hhmm) in t0 t1. GM and
// the reference radius are the `value` of the header's earth_gravity_param and
// mean_equator_radius; the header's max_degree, when given, is the model's degree.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/RecordFields.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

struct GsmHeader {
  std::optional<double> GM, radius;
  long GM_line = 0;
  std::optional<int> max_degree;
  std::size_t data_from = 0;
};

std::string_view trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// "key: value" of a YAML line, value trimmed and without quotes.
bool yaml_pair(std::string_view line, std::string_view& key, std::string_view& value) {
  line = trimmed(line);
  if (!line.empty() && line[0] == '-') line = trimmed(line.substr(1));
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  key = trimmed(line.substr(0, colon));
  value = trimmed(line.substr(colon + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return true;
}

// The tide system of a GSM header's permanent_tide_flag (GRACE-FO Level-2 handbook:
// "inclusive", the permanent tide is kept in C(2,0), i.e. zero tide; "exclusive", it is
// removed, i.e. tide free). JPL writes the flag as a phrase ("inclusive permanent tide"), so
// the word decides; a value with neither word, or both, is unknown.
std::string gsm_tide_system(std::string_view value) {
  std::string v(value);
  std::transform(v.begin(), v.end(), v.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool inclusive = v.find("inclusive") != std::string::npos;
  const bool exclusive = v.find("exclusive") != std::string::npos;
  if (inclusive == exclusive) return "unknown";
  return inclusive ? "zero_tide" : "tide_free";
}

GsmHeader read_gsm_header(const ModelSource& source, LoadedModel& model) {
  const std::string_view text = source.text;
  GsmHeader h;
  std::string_view section;  // the key whose `value` comes next
  long ln = 0;
  for (std::size_t p = 0;;) {
    if (p >= text.size())
      throw InputError(source.path, ln, "GSM header without '# End of YAML header'");
    const std::string_view line = line_from(text, p);
    ++ln;
    const std::size_t nl = text.find('\n', p);
    p = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line.size() > model_line_limit) {
      throw InputError(source.path, ln,
                       "line longer than " + std::to_string(model_line_limit) + " characters");
    }
    if (trimmed(line).rfind("# End of YAML header", 0) == 0) {
      h.data_from = p;
      break;
    }
    std::string_view key;
    std::string_view value;
    if (!yaml_pair(line, key, value)) continue;
    double x = 0.0;
    if (value.empty()) {
      section = key;
    } else if (key == "value" &&
               (section == "earth_gravity_param" || section == "mean_equator_radius")) {
      if (!parse_real(value, x) || !(x > 0.0)) {
        throw InputError(
            source.path, ln,
            std::string(section) + " value '" + shown(value) + "' is not a positive number");
      }
      if (section == "earth_gravity_param") {
        h.GM = x;
        h.GM_line = ln;
      } else {
        h.radius = x;
      }
    } else if (key == "max_degree") {
      int N = 0;
      if (!parse_int(value, N) || N < 0 || N > max_model_degree) {
        throw InputError(source.path, ln,
                         "max_degree '" + shown(value) + "' is not a degree 0 ... " +
                             std::to_string(max_model_degree));
      }
      h.max_degree = N;
    } else if (key == "normalization") {
      if (value != "fully normalized" && value != "fully_normalized") {
        throw InputError(source.path, ln,
                         "normalization '" + shown(value) +
                             "': only fully normalized GSM coefficients can be read");
      }
    } else if (key == "permanent_tide_flag") {
      model.tide_system = gsm_tide_system(value);
      if (model.tide_system == "unknown") {
        model.notes.push_back("permanent_tide_flag '" + shown(value) +
                              "' says neither inclusive nor exclusive: tide system unknown");
      }
    } else if (key == "title") {
      model.model_name = std::string(value);
    }
  }
  if (!h.GM) throw InputError(source.path, ln, "GSM header lacks earth_gravity_param: value");
  if (!h.radius) throw InputError(source.path, ln, "GSM header lacks mean_equator_radius: value");
  return h;
}

struct GrcofParser {
  int max_degree;

  LineKind operator()(std::string_view line, StaticRecord& r, std::string& error) const {
    const char* p = line.data();
    const char* end = p + line.size();
    const std::string_view key = next_field(p, end);
    if (key.empty()) return LineKind::Skip;
    if (key != "GRCOF2") {
      error = "unknown record '" + shown(key) + "' (GRCOF2 expected)";
      return LineKind::Error;
    }
    const std::string_view f[6] = {next_field(p, end), next_field(p, end), next_field(p, end),
                                   next_field(p, end), next_field(p, end), next_field(p, end)};
    if (f[5].empty() || !field_degree(f[0], r.n) || !field_degree(f[1], r.m)) {
      error = "expected: GRCOF2 n m C S sigmaC sigmaS t0 t1 flags";
      return LineKind::Error;
    }
    if (r.m > r.n || r.n > max_degree) {
      error = "degree " + std::to_string(r.n) + " order " + std::to_string(r.m) +
              " outside 0 <= m <= n <= " + std::to_string(max_degree);
      return LineKind::Error;
    }
    if (!field_number(f[2], r.C) || !field_number(f[3], r.S) || !field_number(f[4], r.sigma_C) ||
        !field_number(f[5], r.sigma_S)) {
      error = "GRCOF2 record: a value that is not a number";
      return LineKind::Error;
    }
    const std::string_view t[2] = {next_field(p, end), next_field(p, end)};
    next_field(p, end);  // flags
    error = decimal_comma_error(line, static_cast<std::size_t>(f[2].data() - line.data()),
                                static_cast<std::size_t>(p - line.data()),
                                "a GRCOF2 record (GRCOF2 n m C S sigmaC sigmaS t0 t1 flags)");
    if (!error.empty()) return LineKind::Error;
    // The interval of the data: two epochs, the first before the second.
    std::optional<double> epoch[2];
    for (int k = 0; k < 2; ++k) {
      if (t[k].empty()) continue;
      epoch[k] = yyyymmdd_epoch(t[k]);
      if (!epoch[k]) {
        error = "GRCOF2 record: epoch '" + shown(t[k]) + "' is not yyyymmdd[.hhmm]";
        return LineKind::Error;
      }
    }
    if (epoch[0] && epoch[1] && !(*epoch[0] < *epoch[1])) {
      error = "GRCOF2 record: interval " + std::string(t[0]) + " ... " + std::string(t[1]) +
              " is empty";
      return LineKind::Error;
    }
    return LineKind::Record;
  }
};

}  // namespace

std::optional<int> read_gsm_head(const ModelSource& source, LoadedModel& model) {
  return read_gsm_header(source, model).max_degree;
}

void read_gsm_model(const ModelSource& source, const ModelReadOptions& options,
                    LoadedModel& model) {
  const std::string_view text = source.text;
  const GsmHeader h = read_gsm_header(source, model);
  model.format_name = "gsm";
  model.GM = *h.GM;
  model.radius = *h.radius;
  model.sigma_kind = "formal";
  check_earth_constants(source, h.GM_line, model.GM, model.radius);
  const int max_degree = h.max_degree.value_or(max_model_degree);

  const GrcofParser parse{max_degree};
  CoefficientStore::Layout layout;
  layout.limit = options.degree_limit < 0 ? max_degree : std::min(options.degree_limit, max_degree);
  layout.span = record_span(text, h.data_from, 20, max_degree, parse);
  layout.keep = std::min(layout.limit, layout.span);
  layout.sigmas = true;
  CoefficientStore store(model, layout, source, options.memory_budget);
  const ScanResult scan = scan_model_records(source, h.data_from, options, parse, store, 3, true);
  const int degree = scan.highest_degree;
  if (degree < 0) throw InputError(source.path, "a GSM header without GRCOF2 records");
  if (h.max_degree && degree < *h.max_degree) note_records_end_below(model, *h.max_degree, degree);
  // The data interval, from the first record.
  std::vector<std::string_view> f;
  for (std::size_t p = h.data_from; p < text.size();) {
    split_fields(line_from(text, p), f);
    if (f.size() >= 9) {
      const std::optional<double> t0 = yyyymmdd_epoch(f[7]);
      const std::optional<double> t1 = yyyymmdd_epoch(f[8]);
      if (t0 && t1 && *t0 < *t1) {
        model.validity_intervals.push_back({*t0, *t1});
        model.notes.push_back("a GRACE Level-2 solution: the mean field of " + epoch_text(*t0) +
                              " to " + epoch_text(*t1));
      }
      break;
    }
    const std::size_t nl = text.find('\n', p);
    p = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  store.finish(
      degree, options.allow_gaps, options.memory_budget,
      [&] {
        return h.max_degree ? "max_degree " + std::to_string(*h.max_degree) + " announced"
                            : "records up to degree " + std::to_string(degree);
      },
      [&](int n, int m, std::size_t before) {
        return find_record(text, h.data_from, before, n, m, parse);
      });
}

}  // namespace quendrill
