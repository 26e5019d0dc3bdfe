// The native model format, read by the console program's rules: recognised by the tests of
// ISMDCSFILE, records of four values n m C S (n and m rounded to the nearest integers),
// the degree limit that of the last record; its header GM and a only range-tested. The
// command line asks more of a native file than the console program did: every value of a
// record is a number, every (n,m) a possible pair given once, and no pair below the degree
// is missing.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/Errors.hpp"
#include "formats/FileRecognition.hpp"
#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/NativeModelLoader.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

std::string number_text(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", x);
  return buf;
}

// The reason ISMDCSFILE rejects the file, with its line: the same tests, in the same
// order, on the header and the first 1000 lines after it.
InputError native_rejection(std::string_view text, const std::string& path) {
  ConsoleLines in(text);
  std::string_view line;
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  if (!in.next(line)) return InputError(path, "empty file");
  PICKRECORD(line, KLN, REC, SN);
  if (SN >= 1 && (REC[1] < 3.98 || REC[1] > 3.99)) {
    // A model of another body whose first line gives its GM: in units of 1e14 m^3/s^2 as
    // the native header, in m^3/s^2 or in km^3/s^2 as the Moon's and planets' tables.
    for (const double unit : {1e14, 1.0, 1e9}) {
      const std::string body = body_with_GM(REC[1] * unit);
      if (!body.empty()) {
        return InputError(path, 1,
                          "a model of " + body + " (GM " + number_text(REC[1] * unit) +
                              " m^3/s^2 in its first line): quendrill computes Earth gravity "
                              "field elements, and its native model header is GM/1e14 of the "
                              "Earth (3.98 ... 3.99) and a");
      }
    }
  }
  if (SN < 1 || REC[1] < 3.98 || REC[1] > 3.99) {
    return InputError(path, 1,
                      "native model header: GM " + (SN < 1 ? "missing" : number_text(REC[1])) +
                          " outside 3.98 ... 3.99 (units of 1e14 m^3/s^2)");
  }
  if (SN < 2 || REC[2] < 6378100.0 || REC[2] > 6378140.0) {
    return InputError(path, 1,
                      "native model header: semi-major axis " +
                          (SN < 2 ? "missing" : number_text(REC[2])) +
                          " outside 6378100 ... 6378140 m");
  }
  for (int k = 0; k < 1000 && in.next(line); ++k) {
    PICKRECORD(line, KLN, REC, SN);
    if (SN == 0) continue;
    const char* reason = nullptr;
    if (SN < 2) {
      reason = "fewer than two values";
    } else if (REC[1] < 0.5) {
      reason = "degree below 1 (or not a number)";
    } else if (REC[2] < -0.5) {
      reason = "negative order (or not a number)";
    } else if (SN >= 3 && beyond_normalized_bound(REC[3])) {
      reason = "|C| above 1";
    } else if (SN >= 4 && beyond_normalized_bound(REC[4])) {
      reason = "|S| above 1";
    }
    if (reason != nullptr) {
      return InputError(path, in.number(), std::string("native model record rejected: ") + reason);
    }
  }
  return InputError(path, "not a native model file");
}

// A record line: four values that are numbers, a pair 0 <= m <= n, n >= 1.
LineKind parse_native_line(std::string_view line, StaticRecord& r, std::string& error) {
  NativeRecordFields f;
  if (native_record_fields(line, f) < 4) return LineKind::Skip;  // passed over, as ever
  const double* v = f.values;
  static constexpr const char* what[] = {"degree", "order", "C", "S"};
  for (int k = 0; k < 4; ++k) {
    if (!f.numbers[k]) {
      error = std::string("native model record: ") + what[k] + " '" + shown(f.fields[k]) +
              "' is not a number";
      return LineKind::Error;
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (v[k] != std::round(v[k])) {
      error = std::string("native model record: ") + what[k] + " '" + shown(f.fields[k]) +
              "' is not an integer";
      return LineKind::Error;
    }
  }
  r.n = nearest_int(v[0]);
  r.m = nearest_int(v[1]);
  if (r.n < 1 || r.m < 0 || r.m > r.n || r.n > max_model_degree) {
    error = "native model record: degree " + shown(f.fields[0]) + " order " + shown(f.fields[1]) +
            " is not a pair 0 <= m <= n with 1 <= n <= " + std::to_string(max_model_degree);
    return LineKind::Error;
  }
  // Further columns are passed over, but not the second half of a number split by a comma.
  const std::string_view S = f.fields[3];
  error = decimal_comma_error(line, static_cast<std::size_t>(f.fields[2].data() - line.data()),
                              static_cast<std::size_t>(S.data() + S.size() - line.data()),
                              "a native model record (n m C S)");
  if (!error.empty()) return LineKind::Error;
  r.C = v[2];
  r.S = v[3];
  return LineKind::Record;
}

}  // namespace

void read_native_model(const ModelSource& source, const ModelReadOptions& options,
                       LoadedModel& model) {
  const std::string_view text = source.text;
  if (model_file_faults(text) > 0) throw native_rejection(text, source.path);
  model.format_name = "native";
  {
    RecordValues REC{};
    int KLN = 0;
    int SN = 0;
    PICKRECORD(line_from(text, 0), KLN, REC, SN);
    model.GM = REC[1] * 1e14;
    model.radius = REC[2];
  }
  const std::size_t header_end = text.find('\n');
  const std::size_t data_from = header_end == std::string_view::npos ? text.size() : header_end + 1;

  // The records cannot reach beyond the degree whose pairs the lines could hold.
  CoefficientStore::Layout layout;
  layout.limit = options.degree_limit < 0 ? max_model_degree : options.degree_limit;
  layout.span = record_span(text, data_from, 8, max_model_degree, parse_native_line);
  layout.keep = std::min(layout.limit, layout.span);
  CoefficientStore store(model, layout, source, options.memory_budget);
  const ScanResult scan =
      scan_model_records(source, data_from, options, parse_native_line, store, 2, false);
  if (scan.records == 0) throw InputError(source.path, "a native model header without records");

  // The console program's rule: the degree of the last record.
  const int degree = scan.last_record_degree;
  if (scan.highest_degree > degree) {
    model.notes.push_back("the degree limit follows the last record (degree " +
                          std::to_string(degree) + ") although records up to degree " +
                          std::to_string(scan.highest_degree) + " come before it");
  }
  store.finish(
      degree, options.allow_gaps, options.memory_budget,
      [&] {
        return "the last record (line " + std::to_string(line_at(text, scan.last_record_offset)) +
               ") has degree " + std::to_string(degree);
      },
      [&](int n, int m, std::size_t before) {
        return find_record(text, data_from, before, n, m, parse_native_line);
      });
}

}  // namespace quendrill
