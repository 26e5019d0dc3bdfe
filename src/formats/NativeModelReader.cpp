// The native model format, read exactly as the console program reads it: recognised by
// ISMDCSFILE, loaded by load_model_coefficients (the degree limit follows the last record
// with four values), its header GM and a only range-tested.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Errors.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"
#include "formats/FileRecognition.hpp"
#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/NativeModelLoader.hpp"

namespace quendrill {

namespace {

std::string number_text(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", x);
  return buf;
}

// The reason ISMDCSFILE rejected the file, with its line: the same tests, in the same
// order, on the header and the first 1000 lines after it.
InputError native_rejection(const std::string& text_path, const std::string& display_path) {
  LineReader in(text_path);
  std::string line;
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  if (!in.next(line)) return InputError(display_path, "cannot read");
  PICKRECORD(line, KLN, REC, SN);
  if (SN < 1 || REC[1] < 3.98 || REC[1] > 3.99) {
    return InputError(display_path, 1,
                      "native model header: GM " + (SN < 1 ? "missing" : number_text(REC[1])) +
                          " outside 3.98 ... 3.99 (units of 1e14 m^3/s^2)");
  }
  if (SN < 2 || REC[2] < 6378100.0 || REC[2] > 6378140.0) {
    return InputError(display_path, 1,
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
    } else if (SN >= 3 && std::fabs(REC[3]) > 1.0) {
      reason = "|C| above 1";
    } else if (SN >= 4 && std::fabs(REC[4]) > 1.0) {
      reason = "|S| above 1";
    }
    if (reason != nullptr) {
      return InputError(display_path, in.line_number(),
                        std::string("native model record rejected: ") + reason);
    }
  }
  if (in.error()) return InputError(display_path, "read error");
  return InputError(display_path, "not a native model file");
}

void scan_native_model(const std::string& text_path, const std::string& display_path,
                       LoadedModel& model) {
  CoefficientSink count(model, 0);
  int last_degree = 0;
  bool read_error = false;
  std::string header;
  const bool have_last = scan_model_records(
      text_path,
      [&](int n, int m, double, double) {
        if (n >= 1 && m >= 0 && m <= n && n <= max_model_degree) count.set(n, m, 0.0, 0.0);
      },
      last_degree, &read_error, &header);
  if (read_error) throw InputError(display_path, "read error");
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  PICKRECORD(header, KLN, REC, SN);
  model.GM = REC[1] * 1e14;
  model.radius = REC[2];
  model.coefficient_count = count.distinct_count();
  // The console program's rule: the degree of the last record, here at most the highest
  // degree of a record that can be stored.
  model.max_degree = have_last ? std::clamp(last_degree, 0, count.highest_degree()) : 0;
  if (count.highest_degree() > model.max_degree) {
    model.notes.push_back("the degree limit follows the last record (degree " +
                          std::to_string(model.max_degree) + ") although records up to degree " +
                          std::to_string(count.highest_degree()) + " come before it");
  }
}

}  // namespace

void read_native_model(const TextFile& text, const ModelReadOptions& options, LoadedModel& model) {
  const std::string& display_path = text.path;
  const int KND = text.pass([](const std::string& text_path) {
    int faults = 1;
    ISMDCSFILE(text_path, faults);
    return faults;
  });
  if (KND > 0) {
    throw text.pass(
        [&](const std::string& text_path) { return native_rejection(text_path, display_path); });
  }
  model.format_name = "native";

  // A first pass for what the loader does not tell: the header values, the degree of the
  // last record (the program's degree limit), the highest degree and the coefficients.
  text.pass([&](const std::string& text_path) {
    scan_native_model(text_path, display_path, model);
    return 0;
  });
  int MAXN = options.degree_limit < 0 ? model.max_degree : options.degree_limit;
  model.C.assign(triangle_alloc(std::max(MAXN, djn_degree)), 0.0);
  model.S.assign(triangle_alloc(std::max(MAXN, djn_degree)), 0.0);
  text.pass([&](const std::string& text_path) {
    load_model_coefficients(text_path, model.C, model.S, MAXN);
    return 0;
  });
  model.kept_degree = MAXN;
}

}  // namespace quendrill
