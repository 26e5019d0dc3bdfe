// The ICGEM format (Barthelmes & Foerste 2011, "The ICGEM format", GFZ Potsdam, and its
// 2.0 revision): free header lines up to end_of_head with keywords, then one record per
// line,
//   gfc  n m C S [sigmaC sigmaS]                  static coefficient
//   gfct n m C S [sigmas] t0          (icgem1.0)  static part at the reference epoch t0
//   gfct n m C S [sigmas] t0 t1       (icgem2.0)  the same, valid for t0 <= t < t1
//   trnd n m C S [sigmas] [t0 t1]                 trend per year ("dot" in older files)
//   acos n m C S [sigmas] [t0 t1] P               amplitudes of cos, sin with period P
//   asin n m C S [sigmas] [t0 t1] P               (years)
// so that at the epoch t, with dt = t - t0 in years,
//   C(t) = C_gfct + C_trnd dt + sum_P [C_acos cos(2 pi dt/P) + C_asin sin(2 pi dt/P)].
// Epochs are yyyymmdd or yyyymmdd.hhmm. In icgem1.0 t0 comes from the gfct record of the
// same (n,m); in icgem2.0 each record carries its interval and only records whose interval
// holds t take part. Years are Julian years of 365.25 days.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/LineReader.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

constexpr std::size_t icgem_line_len = 4096;
constexpr double days_per_year = 365.25;

enum class TermKind { Trend, Cos, Sin };

struct TimeTerm {
  int n, m;
  TermKind kind;
  double C, S;
  double t0_mjd;  // icgem2.0: start of the record's interval; icgem1.0: set from its gfct
  double period_years;
  long line;
};

struct GfctInfo {
  double t0_mjd = 0.0;   // icgem1.0: the reference epoch
  bool covered = false;  // icgem2.0: a record of (n,m) whose interval holds the epoch
  long line = 0;
};

// yyyymmdd or yyyymmdd.hhmm as a Modified Julian Date.
std::optional<double> icgem_epoch(std::string_view s) {
  const std::size_t dot = s.find('.');
  const std::string_view date = s.substr(0, dot);
  std::string_view time = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  int ymd = 0;
  if (date.size() != 8 || !parse_int(date, ymd) || ymd < 0) return std::nullopt;
  std::optional<double> mjd = modified_julian_date(ymd / 10000, ymd / 100 % 100, ymd % 100);
  if (!mjd) return std::nullopt;
  if (time.find_first_not_of('0') == std::string_view::npos) return mjd;  // "" or zeros
  int hhmm = 0;
  if (time.size() != 4 || !parse_int(time, hhmm) || hhmm < 0 || hhmm / 100 > 23 ||
      hhmm % 100 > 59) {
    return std::nullopt;
  }
  return *mjd + (hhmm / 100) / 24.0 + (hhmm % 100) / 1440.0;
}

std::string date_text(double mjd) {
  // Civil date of an MJD (Hinnant's civil_from_days).
  const long z = static_cast<long>(std::floor(mjd)) - 40587 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
  return buf;
}

bool is_record_key(std::string_view key) {
  return key == "gfc" || key == "gfct" || key == "trnd" || key == "dot" || key == "acos" ||
         key == "asin";
}

// For the header values that must be one of a few words.
bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (value == w) return true;
  }
  return false;
}

struct Header {
  std::optional<double> GM, radius;
  std::optional<int> max_degree;
  bool version2 = false;
  bool unnormalized = false;
  bool errors = true;  // sigma columns hold standard deviations ("errors no": they do not)
};

Header read_header(LineReader& in, const std::string& path, LoadedModel& model) {
  Header h;
  std::string line;
  std::vector<std::string_view> f;
  while (true) {
    if (!in.next(line, icgem_line_len)) {
      if (in.error()) throw InputError(path, in.line_number() + 1, "read error");
      throw InputError(path, in.line_number(), "ICGEM header without end_of_head");
    }
    split_fields(line, f);
    if (f.empty()) continue;
    const std::string_view key = f[0];
    const long ln = in.line_number();
    if (key == "end_of_head") break;
    if (is_record_key(key)) {
      throw InputError(path, ln, "record " + std::string(key) + " before end_of_head");
    }
    auto value = [&]() -> std::string_view {
      if (f.size() < 2) throw InputError(path, ln, std::string(key) + " without a value");
      return f[1];
    };
    auto number = [&]() {
      double x = 0.0;
      if (!parse_real(value(), x) || !(x > 0.0)) {
        throw InputError(
            path, ln, std::string(key) + " '" + std::string(f[1]) + "' is not a positive number");
      }
      return x;
    };
    if (key == "product_type") {
      if (value() != "gravity_field" && value() != "topography") {
        throw InputError(path, ln,
                         "product_type " + std::string(f[1]) +
                             ": only gravity_field and topography can be read");
      }
      model.product_type = std::string(f[1]);
    } else if (key == "modelname") {
      if (f.size() >= 2) model.model_name = std::string(f[1]);
    } else if (key == "earth_gravity_constant" || key == "gravity_constant") {
      h.GM = number();
    } else if (key == "radius") {
      h.radius = number();
    } else if (key == "max_degree") {
      int N = 0;
      if (!parse_int(value(), N) || N < 0 || N > max_model_degree) {
        throw InputError(path, ln,
                         "max_degree '" + std::string(f[1]) + "' is not a degree 0 ... " +
                             std::to_string(max_model_degree));
      }
      h.max_degree = N;
    } else if (key == "norm") {
      if (!one_of(value(), {"fully_normalized", "unnormalized"})) {
        throw InputError(
            path, ln, "norm " + std::string(f[1]) + ": fully_normalized or unnormalized expected");
      }
      h.unnormalized = f[1] == "unnormalized";
      model.norm = std::string(f[1]);
    } else if (key == "tide_system") {
      if (f.size() >= 2) model.tide_system = std::string(f[1]);
    } else if (key == "errors") {
      if (!one_of(value(), {"no", "formal", "calibrated", "calibrated_and_formal"})) {
        throw InputError(path, ln,
                         "errors " + std::string(f[1]) +
                             ": no, formal, calibrated or calibrated_and_formal expected");
      }
      h.errors = f[1] != "no";
    } else if (key == "format") {
      if (!one_of(value(), {"icgem1.0", "icgem2.0"})) {
        throw InputError(path, ln,
                         "format " + std::string(f[1]) + ": icgem1.0 or icgem2.0 expected");
      }
      h.version2 = f[1] == "icgem2.0";
    }
  }
  const long end_line = in.line_number();
  // Heights of a topography need no GM or radius.
  const bool heights = model.product_type == "topography";
  if (!h.GM && !heights)
    throw InputError(path, end_line, "ICGEM header lacks earth_gravity_constant");
  if (!h.radius && !heights) throw InputError(path, end_line, "ICGEM header lacks radius");
  if (!h.max_degree) throw InputError(path, end_line, "ICGEM header lacks max_degree");
  return h;
}

// C = C sqrt((n+m)! / ((2 - delta_m0) (2n+1) (n-m)!)): unnormalized to fully normalized
// (Heiskanen & Moritz 1967, eq. 1-73).
double normalization_factor(int n, int m) {
  long double f = 1.0L;
  for (int k = n - m + 1; k <= n + m; ++k) f *= k;
  return static_cast<double>(std::sqrt(f / ((m == 0 ? 1 : 2) * (2.0L * n + 1))));
}

}  // namespace

namespace {

void read_icgem_text(const std::string& text_path, const std::string& path,
                     const ModelReadOptions& options, LoadedModel& model) {
  LineReader in(text_path);
  const Header h = read_header(in, path, model);
  const bool v2 = h.version2;
  model.format_name = v2 ? "icgem2.0" : "icgem1.0";
  model.GM = h.GM.value_or(0.0);
  model.radius = h.radius.value_or(0.0);
  model.max_degree = *h.max_degree;
  const int limit = options.degree_limit < 0 ? model.max_degree
                                             : std::min(options.degree_limit, model.max_degree);
  CoefficientSink sink(model, limit);
  sink.reserve(limit);

  const std::optional<double> epoch = options.epoch_mjd;
  std::map<std::pair<int, int>, GfctInfo> gfct;
  std::vector<TimeTerm> terms;
  std::string line;
  std::vector<std::string_view> f;
  while (in.next(line, icgem_line_len)) {
    split_fields(line, f);
    if (f.empty()) continue;
    const long ln = in.line_number();
    const std::string key(f[0]);
    if (!is_record_key(key)) {
      throw InputError(
          path, ln, "unknown record '" + key + "' (gfc, gfct, trnd, dot, acos or asin expected)");
    }
    int n = 0;
    int m = 0;
    double C = 0.0;
    double S = 0.0;
    if (f.size() < 5 || !parse_int(f[1], n) || !parse_int(f[2], m) || !parse_real(f[3], C) ||
        !parse_real(f[4], S)) {
      throw InputError(path, ln, "expected: " + key + " n m C S ...");
    }
    if (m < 0 || m > n || n > model.max_degree) {
      throw InputError(path, ln,
                       "degree " + std::to_string(n) + " order " + std::to_string(m) +
                           " outside 0 <= m <= n <= max_degree " +
                           std::to_string(model.max_degree));
    }
    // The trailing fields: epochs and period.
    const bool periodic = key == "acos" || key == "asin";
    const std::size_t trailing =
        (key == "gfc" ? 0 : (v2 ? 2 : (key == "gfct" ? 1 : 0))) + (periodic ? 1 : 0);
    if (f.size() < 5 + trailing) {
      throw InputError(path, ln,
                       key + " record needs " + std::to_string(trailing) + " more field(s): " +
                           (v2 && key != "gfc" ? "t0 t1" : "t0") + (periodic ? " period" : ""));
    }
    auto epoch_at = [&](std::size_t from_end) {
      const std::string_view s = f[f.size() - from_end];
      const std::optional<double> t = icgem_epoch(s);
      if (!t) throw InputError(path, ln, "epoch '" + std::string(s) + "' is not yyyymmdd[.hhmm]");
      return *t;
    };
    double t0 = 0.0;
    bool in_interval = true;
    if (key != "gfc" && (v2 || key == "gfct")) {
      const std::size_t at = periodic ? 1 : 0;
      if (v2) {
        t0 = epoch_at(at + 2);
        const double t1 = epoch_at(at + 1);
        in_interval = epoch && t0 <= *epoch && *epoch < t1;
      } else {
        t0 = epoch_at(1);
      }
    }
    if (key == "gfc") {
      sink.set(n, m, C, S);
      double sC = 0.0, sS = 0.0;
      if (h.errors && f.size() >= 7 && parse_real(f[5], sC) && parse_real(f[6], sS))
        sink.set_sigma(n, m, sC, sS);
      continue;
    }
    if (key == "gfct") {
      auto [it, first] = gfct.try_emplace({n, m}, GfctInfo{t0, false, ln});
      if (v2) {
        // Without an epoch the first interval's value stands for the static field.
        if (in_interval || (!epoch && first)) sink.set(n, m, C, S);
        it->second.covered = it->second.covered || in_interval;
      } else {
        it->second.t0_mjd = t0;
        sink.set(n, m, C, S);
      }
      continue;
    }
    ++model.time_variable_records;
    double period = 0.0;
    if (periodic && (!parse_real(f.back(), period) || !(period > 0.0))) {
      throw InputError(path, ln, "period '" + std::string(f.back()) + "' is not a positive number");
    }
    if (epoch && in_interval && n <= limit) {
      const TermKind kind =
          key == "acos" ? TermKind::Cos : (key == "asin" ? TermKind::Sin : TermKind::Trend);
      terms.push_back(TimeTerm{n, m, kind, C, S, t0, period, ln});
    }
  }
  if (in.error()) throw InputError(path, in.line_number() + 1, "read error");
  sink.finish();

  if (epoch) {
    if (v2) {
      for (const auto& [nm, info] : gfct) {
        if (!info.covered) {
          throw InputError(path, info.line,
                           "epoch " + date_text(*epoch) +
                               " lies in no validity interval of the gfct records of degree " +
                               std::to_string(nm.first) + " order " + std::to_string(nm.second));
        }
      }
    }
    for (TimeTerm& t : terms) {
      if (!v2) {
        const auto it = gfct.find({t.n, t.m});
        if (it == gfct.end()) {
          throw InputError(path, t.line,
                           "time-variable record of degree " + std::to_string(t.n) + " order " +
                               std::to_string(t.m) + " without a gfct record giving its epoch");
        }
        t.t0_mjd = it->second.t0_mjd;
      }
      const double dt = (*epoch - t.t0_mjd) / days_per_year;
      double factor = dt;
      if (t.kind != TermKind::Trend) {
        const double phase = 2.0 * pi * dt / t.period_years;
        factor = t.kind == TermKind::Cos ? std::cos(phase) : std::sin(phase);
      }
      if (double* C = sink.C_at(t.n, t.m)) *C += t.C * factor;
      if (double* S = sink.S_at(t.n, t.m)) *S += t.S * factor;
    }
    if (model.time_variable_records > 0 || !gfct.empty()) {
      model.notes.push_back("time-variable terms evaluated at " + date_text(*epoch) + " (" +
                            std::to_string(terms.size()) + " records)");
    } else {
      model.notes.push_back("--epoch has no effect: the model has no time-variable terms");
    }
  } else if (model.time_variable_records > 0 || (v2 && !gfct.empty())) {
    model.notes.push_back(std::to_string(model.time_variable_records) +
                          " time-variable records (trnd, acos, asin) not evaluated: the static "
                          "gfct values are used; give --epoch YYYY-MM-DD to evaluate them");
  }

  if (h.unnormalized) {
    model.C00 *= normalization_factor(0, 0);
    for (int n = 1; n <= model.kept_degree; ++n) {
      for (int m = 0; m <= n; ++m) {
        const double s = normalization_factor(n, m);
        model.C[cnm_index(n, m)] *= s;
        model.S[cnm_index(n, m)] *= s;
        if (!model.sigma_C.empty()) {
          model.sigma_C[cnm_index(n, m)] *= s;
          model.sigma_S[cnm_index(n, m)] *= s;
        }
      }
    }
    model.notes.push_back("unnormalized coefficients converted to fully normalized ones");
  }
}

}  // namespace

void read_icgem_model(const TextFile& text, const ModelReadOptions& options, LoadedModel& model) {
  text.pass([&](const std::string& text_path) {
    read_icgem_text(text_path, text.path, options, model);
    return 0;
  });
}

}  // namespace quendrill
