// Plain coefficient tables: one record "n m C S [sigmaC sigmaS]" per line, no header line,
// fully normalized coefficients, D or E exponents. The file tells neither GM nor the
// radius: they are those of the normal ellipsoid unless given.
#include <string>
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

void read_table_text(const std::string& text_path, const std::string& path,
                     const ModelReadOptions& options, LoadedModel& model) {
  const int limit = options.degree_limit < 0 ? max_model_degree : options.degree_limit;
  CoefficientSink sink(model, limit);
  LineReader in(text_path);
  std::string line;
  std::vector<std::string_view> f;
  while (in.next(line, 4096)) {
    split_fields(line, f);
    if (f.empty()) continue;
    int n = 0;
    int m = 0;
    double C = 0.0;
    double S = 0.0;
    if (f.size() < 4 || !parse_int(f[0], n) || !parse_int(f[1], m) || !parse_real(f[2], C) ||
        !parse_real(f[3], S)) {
      throw InputError(path, in.line_number(), "expected: n m C S [sigmaC sigmaS]");
    }
    if (m < 0 || m > n || n > max_model_degree) {
      throw InputError(path, in.line_number(),
                       "degree " + std::to_string(n) + " order " + std::to_string(m) +
                           " outside 0 <= m <= n <= " + std::to_string(max_model_degree));
    }
    sink.set(n, m, C, S);
    double sC = 0.0, sS = 0.0;
    if (f.size() >= 6 && parse_real(f[4], sC) && parse_real(f[5], sS)) sink.set_sigma(n, m, sC, sS);
  }
  if (in.error()) throw InputError(path, in.line_number() + 1, "read error");
  model.max_degree = sink.highest_degree();
  sink.finish();
}

}  // namespace

void read_table_model(const TextFile& text, const ModelReadOptions& options, LoadedModel& model) {
  model.format_name = "table";
  model.GM = options.GM.value_or(options.assumed_GM);
  model.radius = options.radius.value_or(options.assumed_radius);
  if (!options.GM || !options.radius) {
    model.notes.push_back(
        "a plain table gives no GM or radius: those of the normal ellipsoid are assumed where "
        "--gm or --radius is not given");
  }
  text.pass([&](const std::string& text_path) {
    read_table_text(text_path, text.path, options, model);
    return 0;
  });
}

}  // namespace quendrill
