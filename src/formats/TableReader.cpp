// Plain coefficient tables: one record "n m C S [sigmaC sigmaS]" per line, no header line,
// fully normalized coefficients, D or E exponents. The first record decides whether the
// table has sigma columns (six fields or more); every record then has them. The file tells
// neither GM nor the radius: they are those of the normal ellipsoid unless given.
#include <string>
#include <vector>

#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/ModelReaderParts.hpp"
#include "formats/RecordFields.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

struct TableParser {
  bool sigmas;

  LineKind operator()(std::string_view line, StaticRecord& r, std::string& error) const {
    const char* p = line.data();
    const char* end = p + line.size();
    const std::string_view fn = next_field(p, end);
    if (fn.empty()) return LineKind::Skip;
    const std::string_view fm = next_field(p, end);
    const std::string_view fC = next_field(p, end);
    const std::string_view fS = next_field(p, end);
    int n = 0;
    int m = 0;
    if (fS.empty() || !parse_int(fn, n) || !parse_int(fm, m) || !field_number(fC, r.C) ||
        !field_number(fS, r.S)) {
      error = sigmas ? "expected: n m C S sigmaC sigmaS (the first record has sigma columns)"
                     : "expected: n m C S [sigmaC sigmaS]";
      return LineKind::Error;
    }
    if (m < 0 || m > n || n > max_model_degree) {
      error = "degree " + std::to_string(n) + " order " + std::to_string(m) +
              " outside 0 <= m <= n <= " + std::to_string(max_model_degree);
      return LineKind::Error;
    }
    r.n = n;
    r.m = m;
    if (sigmas) {
      const std::string_view fsC = next_field(p, end);
      const std::string_view fsS = next_field(p, end);
      if (fsS.empty() || !field_number(fsC, r.sigma_C) || !field_number(fsS, r.sigma_S)) {
        error = "expected: n m C S sigmaC sigmaS (the first record has sigma columns)";
        return LineKind::Error;
      }
    }
    error = decimal_comma_error(line, static_cast<std::size_t>(fC.data() - line.data()),
                                static_cast<std::size_t>(p - line.data()),
                                sigmas ? "a record of this table (n m C S sigmaC sigmaS)"
                                       : "a record of this table (n m C S)");
    if (!error.empty()) return LineKind::Error;
    return LineKind::Record;
  }
};

}  // namespace

void read_table_model(const ModelSource& source, const ModelReadOptions& options,
                      LoadedModel& model) {
  const std::string_view text = source.text;
  model.format_name = "table";
  model.GM = options.GM.value_or(0.0);
  model.radius = options.radius.value_or(0.0);
  if (options.GM || options.radius) {
    check_earth_constants(source, 0, options.GM.value_or(program_ellipsoid().GM),
                          options.radius.value_or(program_ellipsoid().a));
  }
  if (!options.GM || !options.radius) {
    model.notes.push_back(
        "a plain table states no GM or radius: its coefficients are taken as referring to the "
        "normal ellipsoid's where --gm or --radius does not state them");
  }
  // Sigma columns when the first record has six fields.
  std::vector<std::string_view> first;
  for (std::size_t p = 0; p < text.size() && first.empty();) {
    split_fields(line_from(text, p), first);
    const std::size_t nl = text.find('\n', p);
    p = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  const TableParser parse{first.size() >= 6};
  if (parse.sigmas) model.sigma_kind = "formal";

  CoefficientStore::Layout layout;
  layout.limit = options.degree_limit < 0 ? max_model_degree : options.degree_limit;
  layout.span = record_span(text, 0, 8, max_model_degree, parse);
  layout.keep = std::min(layout.limit, layout.span);
  layout.sigmas = parse.sigmas;
  CoefficientStore store(model, layout, source, options.memory_budget);
  const ScanResult scan = scan_model_records(source, 0, options, parse, store, 2, false);
  const int degree = scan.highest_degree;
  if (degree < 0) throw InputError(source.path, "empty file");
  store.finish(
      degree, options.allow_gaps, options.memory_budget,
      [&] { return "records up to degree " + std::to_string(degree); },
      [&](int n, int m, std::size_t before) { return find_record(text, 0, before, n, m, parse); });
}

}  // namespace quendrill
