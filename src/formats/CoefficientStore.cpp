// The parallel scan of record lines and the store of coefficients behind every model
// reader, and the checks that a model is complete.
#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/Errors.hpp"
#include "core/LargeArrays.hpp"
#include "core/Triangle.hpp"
#include "formats/FileRecognition.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/RecordFields.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

// ---------------------------------------------------------------- lines

long line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<long>(count_newlines(text.data(), text.data() + offset));
}

std::string_view line_from(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return {};
  std::string_view rest = text.substr(offset);
  std::string_view line = rest.substr(0, rest.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

namespace {

// Runs task(k) for k = 0 ... count-1 on up to `threads` threads, each taking the next k;
// on the calling thread alone when no further thread can be started. Rethrows the first
// exception of a task.
void for_each_piece(std::size_t count, int threads, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto worker = [&] {
    try {
      for (std::size_t k; (k = next.fetch_add(1)) < count;) task(k);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> helpers;
  const int wanted = std::max(1, std::min<int>(threads, static_cast<int>(count))) - 1;
  for (int t = 0; t < wanted; ++t) {
    try {
      helpers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the others do the work
    }
  }
  worker();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Piece boundaries: about equal parts of text[from, end), each beginning at a line start
// (or, beside a line longer than the limit, anywhere: that line is an error anyway).
std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t from, std::size_t pieces) {
  std::vector<std::size_t> bounds{from};
  const std::size_t size = text.size() - from;
  for (std::size_t k = 1; k < pieces; ++k) {
    std::size_t t = from + size / pieces * k;
    if (t <= bounds.back()) continue;
    const void* nl =
        std::memchr(text.data() + t, '\n', std::min(text.size() - t, model_line_limit + 1));
    if (nl != nullptr) t = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
    if (t > bounds.back() && t < text.size()) bounds.push_back(t);
  }
  bounds.push_back(text.size());
  return bounds;
}

// Below this size a text is scanned on one thread.
constexpr std::size_t parallel_bytes = std::size_t{1} << 20;

std::size_t piece_count(std::size_t bytes, int threads) {
  if (threads <= 1 || bytes < parallel_bytes) return 1;
  // Several pieces per thread, so that one slow piece does not hold the others up.
  return std::min<std::size_t>(static_cast<std::size_t>(threads) * 8, bytes / (parallel_bytes / 4));
}

}  // namespace

ScanResult run_in_pieces(std::string_view text, std::size_t from, int threads,
                         const std::function<void(std::size_t, std::size_t, ScanResult&)>& work) {
  from = std::min(from, text.size());
  const std::vector<std::size_t> bounds =
      piece_bounds(text, from, piece_count(text.size() - from, threads));
  std::vector<ScanResult> parts(bounds.size() - 1);
  for_each_piece(parts.size(), threads,
                 [&](std::size_t k) { work(bounds[k], bounds[k + 1], parts[k]); });
  ScanResult all;
  for (ScanResult& part : parts) {
    if (part.error_offset < all.error_offset) {
      all.error_offset = part.error_offset;
      all.error = std::move(part.error);
    }
    all.records += part.records;
    all.highest_degree = std::max(all.highest_degree, part.highest_degree);
    if (part.last_record_offset != std::string_view::npos) {
      all.last_record_offset = part.last_record_offset;
      all.last_record_degree = part.last_record_degree;
    }
    all.other_lines.insert(all.other_lines.end(), part.other_lines.begin(), part.other_lines.end());
  }
  return all;
}

// ---------------------------------------------------------------- unnormalized factors

// Numbers with a separate binary exponent, x 2^e, for the conversion of unnormalized
// coefficients whose values (and factors) lie far outside the range of a double.
namespace {

struct Wide {
  long double x = 1.0L;  // |x| in [0.5, 1) (or 0)
  long e = 0;
};

Wide normal(long double x, long e) {
  int k = 0;
  x = std::frexp(x, &k);
  return {x, e + k};
}

Wide times(const Wide& a, const Wide& b) { return normal(a.x * b.x, a.e + b.e); }

// 10^k by binary powers: about 2 log2(k) roundings of a long double.
Wide power_of_ten(int k) {
  Wide result = normal(1.0L, 0);
  Wide base = normal(10.0L, 0);
  for (unsigned u = static_cast<unsigned>(k < 0 ? -k : k); u != 0; u >>= 1) {
    if (u & 1u) result = times(result, base);
    base = times(base, base);
  }
  if (k < 0) result = normal(1.0L / result.x, -result.e);
  return result;
}

// The factor of (n,m), sqrt((n+m)! / ((2 - delta_m0) (2n+1) (n-m)!)), from its square by
// the ratios g(n,1)/g(n,0) = n(n+1)/2 and g(n,m)/g(n,m-1) = (n+m)(n-m+1), m >= 2.
Wide factor_from_square(const Wide& g) {
  Wide s = g;
  if (s.e % 2 != 0) {
    s.x *= 2.0L;
    s.e -= 1;
  }
  return normal(std::sqrt(s.x), s.e / 2);
}

Wide square_factor(int n, int m) {
  Wide g = normal(1.0L / (2.0L * n + 1.0L), 0);
  for (int k = 1; k <= m; ++k) {
    const long double ratio = k == 1 ? 0.5L * n * (n + 1.0L) : (n + k + 0.0L) * (n - k + 1.0L);
    g = times(g, normal(ratio, 0));
  }
  return g;
}

constexpr int lowest_power = -12000;
constexpr int highest_power = 400;

}  // namespace

namespace {

// 10^k, k = lowest_power ... highest_power, computed once.
const std::vector<Wide>& powers_of_ten() {
  static const std::vector<Wide> powers = [] {
    std::vector<Wide> p;
    for (int k = lowest_power; k <= highest_power; ++k) p.push_back(power_of_ten(k));
    return p;
  }();
  return powers;
}

}  // namespace

struct CoefficientStore::Factors {
  int degree = -1;
  std::vector<double> mantissa;  // at cnm_index(n,m)
  std::vector<int> exponent;
  const std::vector<Wide>& powers = powers_of_ten();
};

double CoefficientStore::normalized(double mantissa, int e10, int n, int m) const {
  if (mantissa == 0.0) return mantissa;
  if (e10 > highest_power) return mantissa * HUGE_VAL;
  if (e10 < lowest_power) return mantissa * 0.0;
  Wide f;
  if (n <= factors_->degree) {
    const std::size_t k = cnm_index(n, m);
    f = {factors_->mantissa[k], factors_->exponent[k]};
  } else {
    f = factor_from_square(square_factor(n, m));
  }
  const Wide& p = factors_->powers[static_cast<std::size_t>(e10 - lowest_power)];
  const long double x = static_cast<long double>(mantissa) * p.x * f.x;
  const long e = std::clamp<long>(p.e + f.e, -100000, 100000);
  return static_cast<double>(std::ldexp(x, static_cast<int>(e)));
}

// ---------------------------------------------------------------- the store

CoefficientStore::CoefficientStore(LoadedModel& model, const Layout& layout,
                                   const ModelSource& source, std::uint64_t budget)
    : model_(model),
      layout_(layout),
      heights_(model.product_type == "topography"),
      source_(source) {
  layout_.span = std::max(layout_.span, 1);
  layout_.keep = std::min({layout_.keep, layout_.span, layout_.limit});
  const std::uint64_t words = (triangle_pairs(layout_.span) + 63) / 64;
  const std::uint64_t bitmap = words * 8;
  if (bitmap + source.heap_bytes > budget) {
    throw InputError(source.path, "the bitmap of degree " + std::to_string(layout_.span) +
                                      " needs " + memory_text(static_cast<double>(bitmap)) +
                                      ", more than the memory budget of " +
                                      memory_text(static_cast<double>(budget)) + " (--max-memory)");
  }
  present_ = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(words));
  claim(layout_.keep, budget);
  if (layout_.unnormalized) {
    factors_ = std::make_unique<Factors>();
    factors_->degree = layout_.keep;
    const std::size_t pairs = triangle_pairs(layout_.keep);
    factors_->mantissa.resize(pairs);
    factors_->exponent.resize(pairs);
    for (int n = 0; n <= layout_.keep; ++n) {
      Wide g = normal(1.0L / (2.0L * n + 1.0L), 0);
      for (int m = 0; m <= n; ++m) {
        if (m > 0) {
          const long double ratio =
              m == 1 ? 0.5L * n * (n + 1.0L) : (n + m + 0.0L) * (n - m + 1.0L);
          g = times(g, normal(ratio, 0));
        }
        const Wide f = factor_from_square(g);
        factors_->mantissa[cnm_index(n, m)] = static_cast<double>(f.x);
        factors_->exponent[cnm_index(n, m)] = static_cast<int>(f.e);
      }
    }
  }
}

CoefficientStore::~CoefficientStore() = default;

void CoefficientStore::claim(int keep, std::uint64_t budget) {
  const std::uint64_t pairs = triangle_pairs(keep);
  const int arrays = 2 + (layout_.sigmas ? 2 : 0);
  const std::uint64_t bytes = pairs * 8 * static_cast<std::uint64_t>(arrays) +
                              (layout_.unnormalized ? pairs * 16 : 0) +
                              (triangle_pairs(layout_.span) + 63) / 64 * 8 + source_.heap_bytes;
  if (bytes > budget) {
    throw InputError(source_.path, "degree " + std::to_string(keep) + " needs " +
                                       memory_text(static_cast<double>(bytes)) + " for " +
                                       std::to_string(pairs) + " coefficient pairs" +
                                       (source_.heap_bytes > 0 ? " and the text" : "") +
                                       ", more than the memory budget of " +
                                       memory_text(static_cast<double>(budget)) +
                                       " (--max-memory raises it, --max-degree lowers the degree)");
  }
  for (std::vector<double>* v : {&model_.C, &model_.S, &model_.sigma_C, &model_.sigma_S}) {
    if (!layout_.sigmas && (v == &model_.sigma_C || v == &model_.sigma_S)) continue;
    grow_zeroed(*v, pairs);
  }
}

std::string CoefficientStore::value_fault(const char* name, double x, int n, int m) const {
  const bool sigma = name[0] == 's';
  std::string why;
  if (sigma && x < 0.0) {
    why = "is negative";
  } else if (heights_ && !(std::fabs(x) <= max_topography_coefficient)) {
    why =
        "m exceeds 10000 m in magnitude, which no coefficient of the Earth's topography "
        "reaches";
  } else if (!heights_ && n >= 2 && beyond_normalized_bound(x)) {
    why = "exceeds 1 in magnitude, which no fully normalized coefficient of a real model does";
  } else {
    return {};
  }
  char value[32];
  std::snprintf(value, sizeof value, "%.6g", x);
  return "degree " + std::to_string(n) + " order " + std::to_string(m) + ": " + name + " " + value +
         " " + why;
}

bool CoefficientStore::put(const StaticRecord& r, std::size_t offset, std::string& error) {
  // The values as fully normalized doubles; unnormalized ones are converted only where they
  // are kept.
  const bool convert = layout_.unnormalized;
  const bool known = !convert || r.n <= layout_.keep;
  double v[4] = {r.C, r.S, r.sigma_C, r.sigma_S};
  if (convert && known) {
    v[0] = normalized(r.C, r.C_e10, r.n, r.m);
    v[1] = normalized(r.S, r.S_e10, r.n, r.m);
    if (layout_.sigmas) {
      v[2] = normalized(r.sigma_C, r.sigma_C_e10, r.n, r.m);
      v[3] = normalized(r.sigma_S, r.sigma_S_e10, r.n, r.m);
    }
  }
  if (known) {
    static constexpr const char* names[] = {"C", "S", "sigma C", "sigma S"};
    for (int k = 0; k < (layout_.sigmas ? 4 : 2); ++k) {
      error = value_fault(names[k], v[k], r.n, r.m);
      if (!error.empty()) return false;
    }
  }
  if (r.n > layout_.span) {
    const std::lock_guard<std::mutex> hold(lock_);
    extra_.push_back({r, offset});
    return true;
  }
  if (!mark(r.n, r.m, offset) || r.n > layout_.keep) return true;
  const std::size_t k = cnm_index(r.n, r.m);
  model_.C[k] = v[0];
  model_.S[k] = v[1];
  if (layout_.sigmas) {
    model_.sigma_C[k] = v[2];
    model_.sigma_S[k] = v[3];
  }
  return true;
}

bool CoefficientStore::mark(int n, int m, std::size_t offset) {
  const std::size_t k = cnm_index(n, m);
  const std::uint64_t bit = std::uint64_t{1} << (k & 63);
  if ((present_[k >> 6].fetch_or(bit, std::memory_order_relaxed) & bit) == 0) return true;
  // A duplicate: keep the first in the file.
  const std::lock_guard<std::mutex> hold(lock_);
  if (offset < duplicate_offset_) {
    duplicate_offset_ = offset;
    duplicate_pair_ = k;
  }
  return false;
}

double* CoefficientStore::C_at(int n, int m) {
  return n <= layout_.keep ? &model_.C[cnm_index(n, m)] : nullptr;
}

double* CoefficientStore::S_at(int n, int m) {
  return n <= layout_.keep ? &model_.S[cnm_index(n, m)] : nullptr;
}

std::pair<int, int> pair_of_index(std::uint64_t k) {
  int n = degree_for_pairs(k + 1);
  if (triangle_pairs(n) <= k) ++n;
  return {n, static_cast<int>(k - triangle_pairs(n - 1))};
}

namespace {

std::string pair_text(int n, int m) {
  return "degree " + std::to_string(n) + " order " + std::to_string(m);
}

}  // namespace

void CoefficientStore::finish(int degree, bool allow_gaps, std::uint64_t budget,
                              const std::function<std::string()>& degree_source,
                              const std::function<std::size_t(int, int, std::size_t)>& locate) {
  const std::string_view text = source_.text;
  // Duplicates: among the pairs the bitmap tracks, and among the records above it.
  std::sort(extra_.begin(), extra_.end(), [](const Extra& a, const Extra& b) {
    return std::tie(a.record.n, a.record.m, a.offset) < std::tie(b.record.n, b.record.m, b.offset);
  });
  std::size_t dup_offset = duplicate_offset_;
  std::pair<int, int> dup_pair{-1, -1};
  if (dup_offset != std::string_view::npos) dup_pair = pair_of_index(duplicate_pair_);
  std::size_t dup_first = std::string_view::npos;
  for (std::size_t i = 1; i < extra_.size(); ++i) {
    const StaticRecord& a = extra_[i - 1].record;
    const StaticRecord& b = extra_[i].record;
    if (a.n == b.n && a.m == b.m && extra_[i].offset < dup_offset) {
      dup_offset = extra_[i].offset;
      dup_pair = {b.n, b.m};
      dup_first = extra_[i - 1].offset;
    }
  }
  if (dup_offset != std::string_view::npos) {
    if (dup_first == std::string_view::npos || dup_first > dup_offset) {
      dup_first = locate(dup_pair.first, dup_pair.second, dup_offset);
    }
    const long second = line_at(text, dup_offset);
    throw InputError(
        source_.path, second,
        pair_text(dup_pair.first, dup_pair.second) + " given twice: on lines " +
            (dup_first != std::string_view::npos ? std::to_string(line_at(text, dup_first))
                                                 : std::string("?")) +
            " and " + std::to_string(second));
  }

  // Completeness of degrees 2 ... degree.
  const int tracked = std::min(degree, layout_.span);
  std::uint64_t present = 0;
  std::uint64_t first_missing = UINT64_MAX;
  if (tracked >= 2) {
    const std::uint64_t lo = triangle_pairs(1);
    const std::uint64_t hi = triangle_pairs(tracked);  // [lo, hi)
    for (std::uint64_t w = lo / 64; w * 64 < hi; ++w) {
      std::uint64_t bits = present_[w].load(std::memory_order_relaxed);
      if (w * 64 < lo) bits &= ~std::uint64_t{0} << (lo - w * 64);
      if (hi < w * 64 + 64) bits &= (std::uint64_t{1} << (hi - w * 64)) - 1;
      present += static_cast<std::uint64_t>(std::popcount(bits));
      if (first_missing == UINT64_MAX) {
        std::uint64_t holes = ~present_[w].load(std::memory_order_relaxed);
        if (w * 64 < lo) holes &= ~std::uint64_t{0} << (lo - w * 64);
        if (hi < w * 64 + 64) holes &= (std::uint64_t{1} << (hi - w * 64)) - 1;
        if (holes != 0)
          first_missing = w * 64 + static_cast<std::uint64_t>(std::countr_zero(holes));
      }
    }
  }
  std::uint64_t expected = triangle_pairs(layout_.span);  // the next pair above the bitmap
  for (const Extra& e : extra_) {
    if (e.record.n > degree) break;
    if (e.record.n < 2) continue;
    const std::uint64_t k = cnm_index(e.record.n, e.record.m);
    if (first_missing == UINT64_MAX && k != expected) first_missing = expected;
    expected = k + 1;
    ++present;
  }
  const std::uint64_t needed = degree >= 2 ? triangle_pairs(degree) - triangle_pairs(1) : 0;
  if (first_missing == UINT64_MAX && present < needed) first_missing = expected;
  const std::uint64_t missing = needed - present;
  model_.missing_pairs = static_cast<long>(missing);
  if (missing > 0) {
    const auto [n, m] = pair_of_index(first_missing);
    if (!allow_gaps) {
      throw InputError(source_.path, degree_source() + " but only " + std::to_string(present) +
                                         " of the " + std::to_string(needed) +
                                         " pairs of degrees 2 ... " + std::to_string(degree) +
                                         " have a record; the first missing is " + pair_text(n, m) +
                                         " (--allow-gaps reads missing pairs as 0)");
    }
    model_.notes.push_back(std::to_string(missing) + " of the " + std::to_string(needed) +
                           " pairs of degrees 2 ... " + std::to_string(degree) +
                           " have no record and are read as 0 (--allow-gaps); the first is " +
                           pair_text(n, m));
  }

  // The degrees kept: the records above the bitmap need room of their own.
  const int kept = std::min(layout_.limit, degree);
  if (kept > layout_.keep) {
    claim(kept, budget);
    const int old_keep = layout_.keep;
    layout_.keep = kept;
    for (const Extra& e : extra_) {
      if (e.record.n > kept) break;
      if (e.record.n <= old_keep) continue;
      StaticRecord r = e.record;
      const std::size_t k = cnm_index(r.n, r.m);
      if (layout_.unnormalized) {
        r.C = normalized(r.C, r.C_e10, r.n, r.m);
        r.S = normalized(r.S, r.S_e10, r.n, r.m);
        r.sigma_C = normalized(r.sigma_C, r.sigma_C_e10, r.n, r.m);
        r.sigma_S = normalized(r.sigma_S, r.sigma_S_e10, r.n, r.m);
      }
      model_.C[k] = r.C;
      model_.S[k] = r.S;
      if (layout_.sigmas) {
        model_.sigma_C[k] = r.sigma_C;
        model_.sigma_S[k] = r.sigma_S;
      }
    }
  } else if (kept < layout_.keep) {
    const std::size_t pairs = triangle_pairs(kept);
    for (std::vector<double>* v : {&model_.C, &model_.S, &model_.sigma_C, &model_.sigma_S}) {
      if (v->empty()) continue;
      v->resize(pairs);
      v->shrink_to_fit();
    }
    layout_.keep = kept;
  }
  // Values that overflow the range of a double after the conversion to full normalization.
  if (layout_.unnormalized) {
    for (std::size_t k = 0; k < model_.C.size(); ++k) {
      if (!std::isfinite(model_.C[k]) || !std::isfinite(model_.S[k])) {
        const auto [n, m] = pair_of_index(k);
        throw InputError(source_.path, pair_text(n, m) +
                                           ": the coefficient overflows the range of a double "
                                           "when converted to full normalization");
      }
    }
  }

  std::uint64_t distinct = extra_.size();
  const std::uint64_t words = (triangle_pairs(layout_.span) + 63) / 64;
  for (std::uint64_t w = 0; w < words; ++w) {
    distinct +=
        static_cast<std::uint64_t>(std::popcount(present_[w].load(std::memory_order_relaxed)));
  }
  model_.coefficient_count = static_cast<long>(distinct);
  model_.max_degree = degree;
  model_.kept_degree = kept;
  if (!model_.C.empty()) {
    model_.C00 = (present_[0].load() & 1) != 0 ? model_.C[0] : 0.0;
    model_.C[0] = 0.0;  // slot 0 stays unused
    model_.S[0] = 0.0;
  }
}

void note_records_end_below(LoadedModel& model, int announced, int degree) {
  model.notes.push_back("max_degree " + std::to_string(announced) +
                        " in the header, but the records end at degree " + std::to_string(degree) +
                        ": the model is read to degree " + std::to_string(degree));
}

// ---------------------------------------------------------------- a cut last line

namespace {

// The form of a number field: digits as 9, without a leading sign, exponent letters as e.
std::string number_shape(std::string_view field) {
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) field.remove_prefix(1);
  std::string s;
  for (char c : field) {
    if (c >= '0' && c <= '9') {
      s += '9';
    } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      s += 'e';
    } else {
      s += c;
    }
  }
  return s;
}

}  // namespace

void check_last_line_whole(const ModelSource& source, std::size_t data_from,
                           std::size_t first_number_field, bool keyed) {
  const std::string_view text = source.text;
  if (text.empty() || text.back() == '\n' || text.size() <= data_from) return;
  const std::size_t last_nl = text.rfind('\n');
  const std::size_t last_start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  if (last_start < data_from) return;
  std::vector<std::string_view> last;
  split_fields(line_from(text, last_start), last);
  if (last.empty()) return;
  // The record line before it: the nearest line with fields.
  std::vector<std::string_view> before;
  std::size_t before_start = last_start;
  while (before.empty() && before_start > data_from) {
    const std::size_t nl = before_start - 1;  // the terminator of the line before
    const std::size_t prev_nl = nl == 0 ? std::string_view::npos : text.rfind('\n', nl - 1);
    before_start = prev_nl == std::string_view::npos ? 0 : prev_nl + 1;
    if (before_start < data_from) return;
    split_fields(line_from(text, before_start), before);
  }
  if (before.empty() || (keyed && before[0] != last[0])) return;  // nothing to compare with
  const long line = line_at(text, last_start);
  const std::string other = std::to_string(line_at(text, before_start));
  const std::string cut = "the file ends inside this record (cut short?): ";
  if (last.size() < before.size()) {
    throw InputError(source.path, line,
                     cut + std::to_string(last.size()) + " fields where line " + other + " has " +
                         std::to_string(before.size()));
  }
  for (std::size_t i = first_number_field; i < before.size(); ++i) {
    const std::string a = number_shape(last[i]);
    const std::string b = number_shape(before[i]);
    if (a.size() < b.size() && b.compare(0, a.size(), a) == 0) {
      throw InputError(source.path, line,
                       cut + "'" + std::string(last[i]) + "' is shorter than the same field '" +
                           std::string(before[i]) + "' of line " + other);
    }
  }
}

}  // namespace quendrill
