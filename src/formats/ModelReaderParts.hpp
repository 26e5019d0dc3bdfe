// The machinery behind read_model(), internal to src/formats: the text of a model file, a
// parallel scan of its record lines into a store of coefficients, and the checks that a
// model is complete.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReader.hpp"

namespace quendrill {

// The text of a model file and what the readers need to know about it.
struct ModelSource {
  std::string path;              // for messages
  std::string_view text;         // the whole (decompressed) text
  std::uint64_t heap_bytes = 0;  // memory the text holds (counts against the budget)
};

// The line (from 1) on which the byte at `offset` lies.
long line_at(std::string_view text, std::size_t offset);
// The line beginning at `offset`, without its terminator (LF or CR LF).
std::string_view line_from(std::string_view text, std::size_t offset);

// An epoch written yyyymmdd or yyyymmdd.hhmm (hours up to 24, minutes up to 60) as a
// Modified Julian Date; nullopt when it is not one.
std::optional<double> yyyymmdd_epoch(std::string_view s);

// (n,m) of the pair at index k = cnm_index(n,m).
std::pair<int, int> pair_of_index(std::uint64_t k);

// The bound on the coefficients of a topography's heights (metres): no height of the Earth's
// surface departs 10 km from the mean, and a coefficient of its expansion cannot exceed
// that (Earth2014 and DTM2006.0 reach 2.4 km at degree 0, 2 km beyond).
inline constexpr double max_topography_coefficient = 1e4;

// One static coefficient record. In unnormalized mode the values are decimal mantissas and
// the e10 fields their powers of ten (the unnormalized coefficients of high degrees lie far
// outside the range of a double).
struct StaticRecord {
  int n = 0, m = 0;
  double C = 0, S = 0, sigma_C = 0, sigma_S = 0;
  int C_e10 = 0, S_e10 = 0, sigma_C_e10 = 0, sigma_S_e10 = 0;
};

enum class LineKind {
  Skip,    // no record (blank, passed over by the format's rules)
  Record,  // a static coefficient in `record`
  Other,   // a record the format reads afterwards, in file order (time-variable terms)
  Error,   // `error` says why
};

// What the scan of a text found, over all threads, in file order.
struct ScanResult {
  std::size_t error_offset = std::string_view::npos;  // first line with an error
  std::string error;
  long records = 0;  // static records, duplicates included
  int highest_degree = -1;
  std::size_t last_record_offset = std::string_view::npos;
  int last_record_degree = 0;
  std::vector<std::size_t> other_lines;  // offsets of the Other lines
};

// Coefficients as the records arrive from several threads: values of degrees 0 ... keep
// stored at cnm_index(n,m), the presence of every pair up to degree `span` in a bitmap, the
// (rare) records above `span` in a list, duplicates noted with their offsets.
class CoefficientStore {
 public:
  struct Layout {
    int limit = 0;        // degrees the caller asked for (the degree limit)
    int keep = 0;         // degrees whose values are stored, <= limit and span
    int span = 0;         // degrees whose presence the bitmap tracks (>= keep)
    bool sigmas = false;  // the file has standard deviations
    bool unnormalized = false;
  };
  // Claims the memory: throws InputError naming `source.path` when the layout needs more
  // than `budget` bytes.
  CoefficientStore(LoadedModel& model, const Layout& layout, const ModelSource& source,
                   std::uint64_t budget);
  ~CoefficientStore();
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;

  const Layout& layout() const { return layout_; }

  // Thread-safe for distinct calls: marks (n,m) as present and stores its values when n <=
  // keep. `offset` is the record's line, for the messages about duplicates. False, with
  // the reason in `error`, for values no real model holds (value_fault(); values of an
  // unnormalized record above keep, which are not converted, go unchecked).
  bool put(const StaticRecord& r, std::size_t offset, std::string& error);
  // Why the fully normalized value `name` ("C", "S", "sigma C", "sigma S") of (n,m) is
  // none a real model holds, or "": a sigma is not negative; a gravity field's values of
  // degree 2 and above are within the bound of every fully normalized coefficient
  // (beyond_normalized_bound()); a topography's, heights in metres, are within
  // max_topography_coefficient at every degree.
  std::string value_fault(const char* name, double x, int n, int m) const;
  // Marks (n,m) present without values (a record read afterwards sets them); false when it
  // was present already (the duplicate is noted).
  bool mark(int n, int m, std::size_t offset);
  // The stored C(n,m), S(n,m) (C(0,0) included), nullptr when n is above keep.
  double* C_at(int n, int m);
  double* S_at(int n, int m);
  // Converts a decimal value of (n,m) read in unnormalized mode to a fully normalized
  // double (may be infinite when the result overflows).
  double normalized(double mantissa, int e10, int n, int m) const;

  // After the scan: throws InputError for the first duplicate (`locate` finds the line
  // of the first record of a pair before an offset); checks completeness for degrees 2 ...
  // `degree` (gaps are an error unless `allow_gaps`, `degree_source` says where the degree
  // comes from); places the records above `span` (claiming their memory within `budget`);
  // sizes the arrays for kept_degree = min(limit, degree); sets model.coefficient_count,
  // missing_pairs, kept_degree and max_degree.
  void finish(int degree, bool allow_gaps, std::uint64_t budget,
              const std::function<std::string()>& degree_source,
              const std::function<std::size_t(int n, int m, std::size_t before)>& locate);

 private:
  struct Extra {
    StaticRecord record;
    std::size_t offset;
  };
  void claim(int keep, std::uint64_t budget);

  LoadedModel& model_;
  Layout layout_;
  bool heights_ = false;  // a topography (product_type topography)
  const ModelSource& source_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> present_;
  std::mutex lock_;  // for the two below
  std::size_t duplicate_offset_ = std::string_view::npos;
  std::uint64_t duplicate_pair_ = 0;
  std::vector<Extra> extra_;  // records above span
  struct Factors;
  std::unique_ptr<Factors> factors_;  // unnormalized mode
};

// Splits text[from, end) into pieces at line starts and runs work(begin, end, result) on
// them on `threads` threads (on the calling thread alone when threads cannot be started);
// merges the results in file order: the first error, the counts, the last record, the
// Other lines.
ScanResult run_in_pieces(std::string_view text, std::size_t from, int threads,
                         const std::function<void(std::size_t, std::size_t, ScanResult&)>& work);

// Calls parse(line, record, error) for every line of text[from, end) on `threads` threads
// and puts the records into the store. `parse` returns the LineKind of the line (without
// its terminator, LF or CR LF). A line longer than model_line_limit is an error. Each part of the
// text stops at its first error; the result names the first in the file.
template <class Parse>
ScanResult scan_records(std::string_view text, std::size_t from, int threads, Parse&& parse,
                        CoefficientStore& store) {
  return run_in_pieces(
      text, from, threads, [&](std::size_t begin, std::size_t end, ScanResult& out) {
        StaticRecord r;
        std::string error;
        const char* const base = text.data();
        std::size_t p = begin;
        while (p < end) {
          const std::size_t avail = text.size() - p;
          const void* nl = std::memchr(base + p, '\n', std::min(avail, model_line_limit + 1));
          const std::size_t len =
              nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - (base + p))
                            : avail;
          if (len > model_line_limit) {
            out.error_offset = p;
            out.error = "line longer than " + std::to_string(model_line_limit) + " characters";
            return;
          }
          const std::size_t cr = len > 0 && base[p + len - 1] == '\r' ? 1 : 0;  // CR LF
          switch (parse(std::string_view(base + p, len - cr), r, error)) {
            case LineKind::Skip:
              break;
            case LineKind::Record:
              if (!store.put(r, p, error)) {
                out.error_offset = p;
                out.error = std::move(error);
                return;
              }
              ++out.records;
              if (r.n > out.highest_degree) out.highest_degree = r.n;
              out.last_record_offset = p;
              out.last_record_degree = r.n;
              break;
            case LineKind::Other:
              out.other_lines.push_back(p);
              break;
            case LineKind::Error:
              out.error_offset = p;
              out.error = std::move(error);
              return;
          }
          p += len + 1;
        }
      });
}

// The highest degree whose records text[from, end) can hold, at most `cap`: no more pairs
// than lines of at least `min_record_bytes` characters, and (files sort their records by
// degree) no higher than the degree of the last record line, which `parse` reads. Records
// above it are still read (CoefficientStore keeps them aside); the span only bounds the
// memory claimed before the records are seen.
template <class Parse>
int record_span(std::string_view text, std::size_t from, std::size_t min_record_bytes, int cap,
                Parse&& parse) {
  const std::uint64_t lines = (text.size() - std::min(from, text.size())) / min_record_bytes + 1;
  int span = static_cast<int>(std::min<std::int64_t>(cap, degree_for_pairs(lines + 3)));
  StaticRecord r;
  std::string error;
  std::size_t end = text.size();
  for (int tries = 0; tries < 16 && end > from; ++tries) {
    if (text[end - 1] == '\n') --end;
    const std::size_t nl = end > from ? text.rfind('\n', end - 1) : std::string_view::npos;
    const std::size_t start = nl == std::string_view::npos || nl < from ? from : nl + 1;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= model_line_limit && parse(line, r, error) == LineKind::Record) {
      return std::min(span, std::max(r.n, 1));
    }
    end = start;
  }
  return span;
}

// Throws InputError when the file does not end with a line terminator and its last line
// holds fewer fields than the record line before it, or a number field that is the start
// of the same field of that line ("-1.23e-0" after "-1.234e-09"): the file was cut inside
// a record. Fields before `first_number_field` (0-based) are keys and indices; `keyed`:
// the first field names the kind of record, and only records of one kind are compared.
void check_last_line_whole(const ModelSource& source, std::size_t data_from,
                           std::size_t first_number_field, bool keyed);

// scan_records over the data of a model file, then the first error of the scan thrown with
// its line, and check_last_line_whole.
template <class Parse>
ScanResult scan_model_records(const ModelSource& source, std::size_t from,
                              const ModelReadOptions& options, Parse&& parse,
                              CoefficientStore& store, std::size_t first_number_field, bool keyed) {
  ScanResult scan = scan_records(source.text, from, options.threads, parse, store);
  if (scan.error_offset != std::string_view::npos) {
    throw InputError(source.path, line_at(source.text, scan.error_offset), scan.error);
  }
  check_last_line_whole(source, from, first_number_field, keyed);
  return scan;
}

// The note for records that end below the degree a header announces.
void note_records_end_below(LoadedModel& model, int announced, int degree);

// The offset of the first line of text[from, before) that parses as a record of (n,m),
// npos when there is none.
template <class Parse>
std::size_t find_record(std::string_view text, std::size_t from, std::size_t before, int n, int m,
                        Parse&& parse) {
  StaticRecord r;
  std::string error;
  for (std::size_t p = from; p < before;) {
    const void* nl = std::memchr(text.data() + p, '\n', text.size() - p);
    const std::size_t len =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - (text.data() + p))
                      : text.size() - p;
    const std::size_t cr = len > 0 && text[p + len - 1] == '\r' ? 1 : 0;
    if (len <= model_line_limit &&
        parse(std::string_view(text.data() + p, len - cr), r, error) == LineKind::Record &&
        r.n == n && r.m == m) {
      return p;
    }
    if (nl == nullptr) break;
    p += len + 1;
  }
  return std::string_view::npos;
}

// Throws InputError naming the line for a model whose GM or radius is not an Earth
// model's (another body, or a damaged header).
void check_earth_constants(const ModelSource& source, long line, double GM, double radius,
                           const std::string& body = "");

// The body of the solar system whose GM (m^3/s^2) is within 2 % of `GM` ("the Moon",
// "Mars", ...), or "" for none: the models ICGEM and the PDS distribute.
std::string body_with_GM(double GM);

// The readers of the formats; messages name source.path.
void read_native_model(const ModelSource& source, const ModelReadOptions& options,
                       LoadedModel& model);
void read_icgem_model(const ModelSource& source, const ModelReadOptions& options,
                      LoadedModel& model);
void read_table_model(const ModelSource& source, const ModelReadOptions& options,
                      LoadedModel& model);
void read_gsm_model(const ModelSource& source, const ModelReadOptions& options, LoadedModel& model);
// The headers alone, checked as the readers check them (the text may end after the
// header); they fill what the header states into `model` and give the degree it states.
int read_icgem_head(const ModelSource& source, LoadedModel& model);
std::optional<int> read_gsm_head(const ModelSource& source, LoadedModel& model);

}  // namespace quendrill
