// The ICGEM format (Barthelmes & Foerste 2011, "The ICGEM format", GFZ Potsdam, and its
// 2.0 revision of 2023): free header lines up to end_of_head with keywords, then one record
// per line,
//   gfc  n m C S [sigmas]                         static coefficient
//   gfct n m C S [sigmas] t0          (icgem1.0)  static part at the reference epoch t0
//   gfct n m C S [sigmas] t0 t1       (icgem2.0)  the same, valid for t0 <= t < t1
//   trnd n m C S [sigmas] [t0 t1]                 trend per year ("dot" in older files)
//   acos n m C S [sigmas] [t0 t1] P               amplitudes of cos, sin with period P
//   asin n m C S [sigmas] [t0 t1] P               (years)
// with 0, 2 or 4 sigma fields as the header's `errors` says (no; formal or calibrated;
// calibrated_and_formal, the calibrated ones first), so that at the epoch t, with dt = t -
// t0 in years,
//   C(t) = C_gfct + C_trnd dt + sum_P [C_acos cos(2 pi dt/P) + C_asin sin(2 pi dt/P)].
// In icgem1.0 t0 comes from the gfct record of the same (n,m); in icgem2.0 each record
// carries its interval and only records whose interval holds t take part. Years are Julian
// years of 365.25 days.
//
// Epochs are written yyyymmdd, or yyyymmdd.hhmm with the time of day; GFZ's key lines call
// the second form t0[yyyymmdd.xxxx]. Both are read as hours and minutes: the time parts of
// EIGEN-6S4v2 match the great earthquakes its intervals break at (20041226.0060 for
// Sumatra-Andaman, 2004-12-26 00:58 UTC, written with 60 minutes; 20110311.0515 for Tohoku,
// 05:46 UTC), which a fraction of a day (.0060 = 00:08:38) would not.
//
// Without an epoch an icgem1.0 model gives its coefficients at the reference epochs of its
// gfct records, with a note; an icgem2.0 model with time-variable records has no such
// epoch and is refused with the list of its intervals.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/Constants.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/RecordFields.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

constexpr double days_per_year = 365.25;

}  // namespace

std::optional<double> yyyymmdd_epoch(std::string_view s) {
  const std::size_t dot = s.find('.');
  const std::string_view date = s.substr(0, dot);
  const std::string_view time =
      dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  int ymd = 0;
  if (date.size() != 8 || !field_degree(date, ymd)) return std::nullopt;
  std::optional<double> mjd = modified_julian_date(ymd / 10000, ymd / 100 % 100, ymd % 100);
  if (!mjd) return std::nullopt;
  if (time.find_first_not_of('0') == std::string_view::npos) return mjd;  // "" or zeros
  int hhmm = 0;
  if (time.size() != 4 || !field_degree(time, hhmm) || hhmm / 100 > 24 || hhmm % 100 > 60 ||
      hhmm > 2400) {
    return std::nullopt;
  }
  return *mjd + (hhmm / 100) / 24.0 + (hhmm % 100) / 1440.0;
}

namespace {

bool is_time_variable_key(std::string_view key) {
  return key == "gfct" || key == "trnd" || key == "dot" || key == "acos" || key == "asin";
}

// For the header values that must be one of a few words.
bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), value) != words.end();
}

struct Header {
  std::optional<double> GM, radius;
  long GM_line = 0;
  std::optional<int> max_degree;
  bool version2 = false;
  bool unnormalized = false;
  int sigma_fields = 0;  // 0, 2 or 4
  std::string body;      // of a `body` key or a non-Earth gravity_constant key
  std::size_t data_from = 0;
  long data_line = 0;  // the line number of the first line after end_of_head, less 1
};

Header read_header(const ModelSource& source, LoadedModel& model) {
  const std::string_view text = source.text;
  const std::string& path = source.path;
  Header h;
  std::vector<std::string_view> f;
  std::size_t p = 0;
  long ln = 0;
  while (true) {
    if (p >= text.size()) throw InputError(path, ln, "ICGEM header without end_of_head");
    const void* nl = std::memchr(text.data() + p, '\n', text.size() - p);
    const std::size_t len =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - (text.data() + p))
                      : text.size() - p;
    ++ln;
    if (len > model_line_limit) {
      throw InputError(path, ln,
                       "line longer than " + std::to_string(model_line_limit) + " characters");
    }
    std::string_view line = text.substr(p, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    p += len + 1;
    split_fields(line, f);
    if (f.empty()) continue;
    const std::string_view key = f[0];
    if (key == "end_of_head") break;
    if (key == "gfc" || is_time_variable_key(key)) {
      throw InputError(path, ln, "record " + shown(key) + " before end_of_head");
    }
    auto value = [&]() -> std::string_view {
      if (f.size() < 2) throw InputError(path, ln, shown(key) + " without a value");
      return f[1];
    };
    auto number = [&]() {
      double x = 0.0;
      if (!parse_real(value(), x) || !(x > 0.0)) {
        throw InputError(path, ln, shown(key) + " '" + shown(f[1]) + "' is not a positive number");
      }
      return x;
    };
    if (key == "product_type") {
      if (value() != "gravity_field" && value() != "topography") {
        throw InputError(
            path, ln,
            "product_type " + shown(f[1]) + ": only gravity_field and topography can be read");
      }
      model.product_type = std::string(f[1]);
    } else if (key == "modelname") {
      if (f.size() >= 2) model.model_name = std::string(f[1]);
    } else if (key == "earth_gravity_constant" || key == "gravity_constant") {
      h.GM = number();
      h.GM_line = ln;
      if (key == "gravity_constant" && h.body.empty()) h.body = "?";
    } else if (key == "body") {
      if (f.size() >= 2 && f[1] != "earth" && f[1] != "Earth") h.body = shown(f[1]);
    } else if (key == "radius") {
      h.radius = number();
    } else if (key == "max_degree") {
      long long N = -1;
      const std::string_view v = value();
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), N);
      if (ec != std::errc() || end != v.data() + v.size() || N < 0 || N > max_model_degree) {
        throw InputError(path, ln,
                         "max_degree '" + shown(v) + "' is not a degree 0 ... " +
                             std::to_string(max_model_degree));
      }
      h.max_degree = static_cast<int>(N);
    } else if (key == "norm") {
      if (!one_of(value(), {"fully_normalized", "unnormalized"})) {
        throw InputError(path, ln,
                         "norm " + shown(f[1]) + ": fully_normalized or unnormalized expected");
      }
      h.unnormalized = f[1] == "unnormalized";
      model.norm = std::string(f[1]);
    } else if (key == "tide_system") {
      if (f.size() >= 2) model.tide_system = std::string(f[1]);
    } else if (key == "errors") {
      if (!one_of(value(), {"no", "formal", "calibrated", "calibrated_and_formal"})) {
        throw InputError(
            path, ln,
            "errors " + shown(f[1]) + ": no, formal, calibrated or calibrated_and_formal expected");
      }
      h.sigma_fields = f[1] == "no" ? 0 : (f[1] == "calibrated_and_formal" ? 4 : 2);
      model.sigma_kind = f[1] == "no" ? "" : (f[1] == "formal" ? "formal" : "calibrated");
    } else if (key == "format") {
      if (!one_of(value(), {"icgem1.0", "icgem2.0"})) {
        throw InputError(path, ln, "format " + shown(f[1]) + ": icgem1.0 or icgem2.0 expected");
      }
      h.version2 = f[1] == "icgem2.0";
    }
  }
  // Heights of a topography need no GM or radius.
  const bool heights = model.product_type == "topography";
  if (!h.GM && !heights) throw InputError(path, ln, "ICGEM header lacks earth_gravity_constant");
  if (!h.radius && !heights) throw InputError(path, ln, "ICGEM header lacks radius");
  if (!h.max_degree) throw InputError(path, ln, "ICGEM header lacks max_degree");
  h.data_from = std::min(p, text.size());
  h.data_line = ln;
  return h;
}

// The fast path: gfc records; every other record kind is read afterwards.
struct GfcParser {
  int max_degree;
  int sigma_fields;
  bool unnormalized;

  bool value(std::string_view f, double& v, int& e10) const {
    if (unnormalized) return field_decimal(f, v, e10);
    e10 = 0;
    return field_number(f, v);
  }

  LineKind operator()(std::string_view line, StaticRecord& r, std::string& error) const {
    const char* p = line.data();
    const char* end = p + line.size();
    const std::string_view key = next_field(p, end);
    if (key.empty()) return LineKind::Skip;
    if (key != "gfc") {
      if (is_time_variable_key(key)) return LineKind::Other;
      error = "unknown record '" + shown(key) + "' (gfc, gfct, trnd, dot, acos or asin expected)";
      return LineKind::Error;
    }
    const std::string_view fn = next_field(p, end);
    const std::string_view fm = next_field(p, end);
    const std::string_view fC = next_field(p, end);
    const std::string_view fS = next_field(p, end);
    if (fS.empty() || !field_degree(fn, r.n) || !field_degree(fm, r.m)) {
      error = "expected: gfc n m C S ...";
      return LineKind::Error;
    }
    if (r.m > r.n || r.n > max_degree) {
      error = "degree " + std::to_string(r.n) + " order " + std::to_string(r.m) +
              " outside 0 <= m <= n <= max_degree " + std::to_string(max_degree);
      return LineKind::Error;
    }
    if (!value(fC, r.C, r.C_e10)) {
      error = "gfc record: C '" + shown(fC) + "' is not a number";
      return LineKind::Error;
    }
    if (!value(fS, r.S, r.S_e10)) {
      error = "gfc record: S '" + shown(fS) + "' is not a number";
      return LineKind::Error;
    }
    if (sigma_fields > 0) {
      const std::string_view fsC = next_field(p, end);
      const std::string_view fsS = next_field(p, end);
      if (fsS.empty()) {
        error = "gfc record without its sigma C and sigma S (the header says errors)";
        return LineKind::Error;
      }
      if (!value(fsC, r.sigma_C, r.sigma_C_e10) || !value(fsS, r.sigma_S, r.sigma_S_e10)) {
        error = "gfc record: sigma '" + shown(fsC) + "' or '" + shown(fsS) + "' is not a number";
        return LineKind::Error;
      }
      for (int k = 2; k < sigma_fields; ++k) {
        double x = 0.0;
        const std::string_view fx = next_field(p, end);
        if (fx.empty() || !field_number(fx, x)) {
          error = "gfc record without its " + std::to_string(sigma_fields) +
                  " sigma fields (errors calibrated_and_formal)";
          return LineKind::Error;
        }
      }
    }
    error = decimal_comma_error(line, static_cast<std::size_t>(fC.data() - line.data()),
                                static_cast<std::size_t>(p - line.data()), "a gfc record");
    if (!error.empty()) return LineKind::Error;
    return LineKind::Record;
  }
};

enum class TermKind { Gfct, Trend, Cos, Sin };

// A time-variable record.
struct TimeRecord {
  TermKind kind;
  int n, m;
  double C, S;
  int C_e10, S_e10;
  double t0 = 0, t1 = 0;  // icgem1.0 gfct: t0; icgem2.0: the interval
  double period = 0;      // years
};

class TimeRecordParser {
 public:
  TimeRecordParser(const ModelSource& source, const Header& h) : source_(source), h_(h) {}

  TimeRecord parse(std::size_t offset, long ln) {
    const std::string& path = source_.path;
    split_fields(line_from(source_.text, offset), f_);
    const std::string key(f_[0]);
    TimeRecord t{};
    t.kind = key == "gfct"   ? TermKind::Gfct
             : key == "acos" ? TermKind::Cos
             : key == "asin" ? TermKind::Sin
                             : TermKind::Trend;
    const bool periodic = t.kind == TermKind::Cos || t.kind == TermKind::Sin;
    const std::size_t epochs = h_.version2 ? 2 : (t.kind == TermKind::Gfct ? 1 : 0);
    const std::size_t needed =
        5 + static_cast<std::size_t>(h_.sigma_fields) + epochs + (periodic ? 1 : 0);
    if (f_.size() < 5 || !field_degree(f_[1], t.n) || !field_degree(f_[2], t.m)) {
      throw InputError(path, ln, "expected: " + key + " n m C S ...");
    }
    if (t.m > t.n || t.n > *h_.max_degree) {
      throw InputError(path, ln,
                       "degree " + std::to_string(t.n) + " order " + std::to_string(t.m) +
                           " outside 0 <= m <= n <= max_degree " + std::to_string(*h_.max_degree));
    }
    const bool values =
        h_.unnormalized ? field_decimal(f_[3], t.C, t.C_e10) && field_decimal(f_[4], t.S, t.S_e10)
                        : field_number(f_[3], t.C) && field_number(f_[4], t.S);
    if (!values) {
      throw InputError(
          path, ln,
          key + " record: C '" + shown(f_[3]) + "' or S '" + shown(f_[4]) + "' is not a number");
    }
    if (f_.size() < needed) {
      std::string want = h_.sigma_fields > 0 ? "sigmas " : "";
      if (epochs == 2) want += "t0 t1 ";
      if (epochs == 1) want += "t0 ";
      if (periodic) want += "period";
      throw InputError(
          path, ln,
          key + " record needs " + std::to_string(needed - 5) + " more field(s): " + want);
    }
    if (f_.size() > needed) {
      const std::string_view line = line_from(source_.text, offset);
      const std::string_view last_value = f_[4 + static_cast<std::size_t>(h_.sigma_fields)];
      const std::string comma = decimal_comma_error(
          line, static_cast<std::size_t>(f_[3].data() - line.data()),
          static_cast<std::size_t>(last_value.data() + last_value.size() - line.data()),
          "a " + key + " record");
      if (!comma.empty()) throw InputError(path, ln, comma);
    }
    // The epochs and the period from the end: files differ in the sigma columns.
    auto epoch_at = [&](std::size_t from_end) {
      const std::string_view s = f_[f_.size() - from_end];
      const std::optional<double> e = yyyymmdd_epoch(s);
      if (!e) throw InputError(path, ln, "epoch '" + shown(s) + "' is not yyyymmdd[.hhmm]");
      return *e;
    };
    const std::size_t at = periodic ? 1 : 0;
    if (epochs == 2) {
      t.t0 = epoch_at(at + 2);
      t.t1 = epoch_at(at + 1);
      if (!(t.t0 < t.t1)) throw InputError(path, ln, "interval t0 ... t1 is empty");
    } else if (epochs == 1) {
      t.t0 = epoch_at(1);
    }
    if (periodic && (!parse_real(f_.back(), t.period) || !(t.period > 0.0))) {
      throw InputError(path, ln, "period '" + shown(f_.back()) + "' is not a positive number");
    }
    return t;
  }

 private:
  const ModelSource& source_;
  const Header& h_;
  std::vector<std::string_view> f_;
};

std::string intervals_text(const std::vector<EpochInterval>& intervals) {
  std::string s;
  const std::size_t shown = std::min<std::size_t>(intervals.size(), 12);
  for (std::size_t k = 0; k < shown; ++k) {
    if (k > 0) s += ", ";
    s += epoch_text(intervals[k].begin_mjd) + " to " + epoch_text(intervals[k].end_mjd);
  }
  if (shown < intervals.size()) s += ", and " + std::to_string(intervals.size() - shown) + " more";
  return s;
}

// The time-variable records, read in file order after the static ones: the gfct values
// of the epoch (or of the reference epochs), then the terms at the epoch.
void read_time_variable(const ModelSource& source, const Header& h, const ScanResult& scan,
                        const ModelReadOptions& options, CoefficientStore& store,
                        LoadedModel& model) {
  if (scan.other_lines.empty()) {
    if (options.epoch_mjd) {
      model.notes.push_back("--epoch has no effect: the model has no time-variable terms");
    }
    return;
  }
  const std::string& path = source.path;
  const std::optional<double> epoch = options.epoch_mjd;
  const int span = store.layout().span;
  const int keep = store.layout().keep;
  TimeRecordParser parser(source, h);
  // Line numbers of the Other lines, counted once.
  std::vector<long> lines(scan.other_lines.size());
  {
    std::size_t at = 0;
    long ln = 1;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::size_t p = scan.other_lines[k];
      ln += static_cast<long>(std::count(source.text.data() + at, source.text.data() + p, '\n'));
      at = p;
      lines[k] = ln;
    }
  }
  auto value = [&](double v, int e10, int n, int m) {
    return h.unnormalized ? store.normalized(v, e10, n, m) : v;
  };
  // The terms of a record, fully normalized, held to the bound of every coefficient.
  auto checked = [&](const TimeRecord& t, long ln) {
    const std::pair<double, double> CS{value(t.C, t.C_e10, t.n, t.m),
                                       value(t.S, t.S_e10, t.n, t.m)};
    for (const auto& [name, x] : {std::pair{"C", CS.first}, std::pair{"S", CS.second}}) {
      const std::string fault = store.value_fault(name, x, t.n, t.m);
      if (!fault.empty()) throw InputError(path, ln, fault);
    }
    return CS;
  };

  // Pass 1: gfct records, duplicates and intervals.
  std::set<std::tuple<int, int, int, double, double, double>> seen;  // kind n m t0 t1 period
  std::unordered_map<std::uint64_t, double> reference_epoch;         // icgem1.0, by pair
  std::unordered_map<std::uint64_t, long> covered;  // icgem2.0 with epoch: the covering gfct
  std::map<std::uint64_t, long> gfct_pairs;         // pair -> its first gfct line
  std::set<std::pair<double, double>> intervals;
  std::set<double> references;
  for (std::size_t k = 0; k < scan.other_lines.size(); ++k) {
    const long ln = lines[k];
    const TimeRecord t = parser.parse(scan.other_lines[k], ln);
    if (!seen.emplace(static_cast<int>(t.kind), t.n, t.m, t.t0, t.t1, t.period).second) {
      throw InputError(path, ln,
                       "degree " + std::to_string(t.n) + " order " + std::to_string(t.m) +
                           ": the same time-variable record is given twice");
    }
    if (h.version2) intervals.emplace(t.t0, t.t1);
    if (t.kind != TermKind::Gfct) {
      ++model.time_variable_records;
      continue;
    }
    const std::uint64_t pair = cnm_index(t.n, t.m);
    if (t.n > span) {
      throw InputError(path, ln,
                       "gfct record of degree " + std::to_string(t.n) +
                           " in a file of too few records for that degree");
    }
    const auto [first_gfct, first] = gfct_pairs.emplace(pair, ln);
    if (!h.version2 && !first) {
      throw InputError(path, ln,
                       "degree " + std::to_string(t.n) + " order " + std::to_string(t.m) +
                           " given twice: on lines " + std::to_string(first_gfct->second) +
                           " and " + std::to_string(ln));
    }
    if (first && !store.mark(t.n, t.m, scan.other_lines[k])) {
      continue;  // given as gfc too: the duplicate is reported with the static records
    }
    if (!h.version2) {
      reference_epoch.emplace(pair, t.t0);
      references.insert(t.t0);
    }
    const bool applies = !h.version2 || (epoch && t.t0 <= *epoch && *epoch < t.t1);
    if (h.version2 && applies && !covered.emplace(pair, ln).second) {
      throw InputError(path, ln,
                       "degree " + std::to_string(t.n) + " order " + std::to_string(t.m) +
                           ": two gfct intervals hold the epoch " + epoch_text(*epoch));
    }
    if (applies && t.n <= keep) {
      const auto [C, S] = checked(t, ln);
      *store.C_at(t.n, t.m) = C;
      *store.S_at(t.n, t.m) = S;
    }
  }
  for (const auto& [t0, t1] : intervals) model.validity_intervals.push_back({t0, t1});
  model.reference_epochs_mjd.assign(references.begin(), references.end());

  if (!epoch) {
    if (h.version2) {
      throw InputError(path,
                       "a time-variable icgem2.0 model has no reference epoch: give --epoch "
                       "YYYY-MM-DD (its records are valid " +
                           intervals_text(model.validity_intervals) + ")");
    }
    if (model.time_variable_records > 0) {
      std::string refs;
      for (double r : model.reference_epochs_mjd)
        refs += (refs.empty() ? "" : ", ") + epoch_text(r);
      model.notes.push_back(std::to_string(model.time_variable_records) +
                            " time-variable records (trnd, acos, asin) not evaluated: the "
                            "coefficients are those of the reference epoch " +
                            refs + "; give --epoch YYYY-MM-DD to evaluate them");
    }
    return;
  }
  model.epoch_mjd = epoch;
  if (h.version2) {
    for (const auto& [pair, ln] : gfct_pairs) {
      if (covered.count(pair) == 0) {
        const auto [n, m] = pair_of_index(pair);
        throw InputError(path, ln,
                         "epoch " + epoch_text(*epoch) +
                             " lies in no validity interval of the gfct records of degree " +
                             std::to_string(n) + " order " + std::to_string(m));
      }
    }
  }

  // Pass 2: the terms at the epoch.
  int evaluated = 0;
  for (std::size_t k = 0; k < scan.other_lines.size(); ++k) {
    const long ln = lines[k];
    const TimeRecord t = parser.parse(scan.other_lines[k], ln);
    if (t.kind == TermKind::Gfct) continue;
    if (h.version2 && !(t.t0 <= *epoch && *epoch < t.t1)) continue;
    if (t.n > keep) continue;
    double t0 = t.t0;
    if (!h.version2) {
      const auto it = reference_epoch.find(cnm_index(t.n, t.m));
      if (it == reference_epoch.end()) {
        throw InputError(path, ln,
                         "time-variable record of degree " + std::to_string(t.n) + " order " +
                             std::to_string(t.m) + " without a gfct record giving its epoch");
      }
      t0 = it->second;
    }
    const double dt = (*epoch - t0) / days_per_year;
    double factor = dt;
    if (t.kind != TermKind::Trend) {
      const double phase = 2.0 * pi * dt / t.period;
      factor = t.kind == TermKind::Cos ? std::cos(phase) : std::sin(phase);
    }
    const auto [C, S] = checked(t, ln);
    *store.C_at(t.n, t.m) += C * factor;
    *store.S_at(t.n, t.m) += S * factor;
    ++evaluated;
  }
  model.notes.push_back("time-variable terms evaluated at " + epoch_text(*epoch) + " (" +
                        std::to_string(evaluated) + " records)");
}

}  // namespace

int read_icgem_head(const ModelSource& source, LoadedModel& model) {
  return *read_header(source, model).max_degree;
}

void read_icgem_model(const ModelSource& source, const ModelReadOptions& options,
                      LoadedModel& model) {
  const std::string_view text = source.text;
  const Header h = read_header(source, model);
  model.format_name = h.version2 ? "icgem2.0" : "icgem1.0";
  model.GM = h.GM.value_or(0.0);
  model.radius = h.radius.value_or(0.0);
  if (model.product_type != "topography")
    check_earth_constants(source, h.GM_line, model.GM, model.radius, h.body);
  const int max_degree = *h.max_degree;

  const GfcParser parse{max_degree, h.sigma_fields, h.unnormalized};
  CoefficientStore::Layout layout;
  layout.limit = options.degree_limit < 0 ? max_degree : std::min(options.degree_limit, max_degree);
  layout.span = record_span(text, h.data_from, 12, max_degree, parse);
  layout.keep = std::min(layout.limit, layout.span);
  layout.sigmas = h.sigma_fields > 0;
  layout.unnormalized = h.unnormalized;
  CoefficientStore store(model, layout, source, options.memory_budget);
  const ScanResult scan = scan_model_records(source, h.data_from, options, parse, store, 3, true);
  read_time_variable(source, h, scan, options, store, model);

  // The degree the records reach (gfct records count as static ones).
  int degree = scan.highest_degree;
  for (std::size_t offset : scan.other_lines) {
    std::vector<std::string_view> f;
    split_fields(line_from(text, offset), f);
    int n = 0;
    if (f[0] == "gfct" && field_degree(f[1], n)) degree = std::max(degree, n);
  }
  if (degree < 0) throw InputError(source.path, "an ICGEM header without coefficient records");
  if (degree < max_degree) note_records_end_below(model, max_degree, degree);
  store.finish(
      degree, options.allow_gaps, options.memory_budget,
      [&] { return "max_degree " + std::to_string(max_degree) + " announced"; },
      [&](int n, int m, std::size_t before) {
        // The first gfc or gfct record of the pair.
        auto either = [&](std::string_view line, StaticRecord& r, std::string& error) {
          const char* p = line.data();
          const char* end = p + line.size();
          const std::string_view key = next_field(p, end);
          if (key != "gfc" && key != "gfct") return LineKind::Skip;
          if (!field_degree(next_field(p, end), r.n) || !field_degree(next_field(p, end), r.m)) {
            return LineKind::Skip;
          }
          (void)error;
          return LineKind::Record;
        };
        return find_record(text, h.data_from, before, n, m, either);
      });
  if (h.unnormalized)
    model.notes.push_back("unnormalized coefficients converted to fully normalized ones");
}

}  // namespace quendrill
