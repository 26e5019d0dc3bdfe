// quendrill info: what a model file holds, as the readers see it.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/CommandLine.hpp"
#include "cli/ModelLookup.hpp"
#include "cli/ModelOptions.hpp"
#include "cli/ReferenceOptions.hpp"
#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

namespace {

std::string format_text(const LoadedModel& model) {
  std::string s = model.format_name;
  if (model.detected.format == ModelFormat::Table) s = "plain n m C S table";
  if (model.detected.format == ModelFormat::Native)
    s = "native (header GM/1e14 a, records n m C S)";
  if (model.detected.format == ModelFormat::Icgem) s = "ICGEM " + model.format_name;
  if (model.detected.format == ModelFormat::Gsm)
    s = "GRACE Level-2 GSM (YAML header, GRCOF2 records)";
  if (model.detected.gzip) s += ", gzip-compressed";
  return s;
}

std::string number(const char* fmt, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, x);
  return buf;
}

// Degrees shown in the table of degree variances: a roughly logarithmic choice, and the
// highest degree.
std::vector<int> table_degrees(int N) {
  static constexpr int steps[] = {2,   3,    4,    5,    6,    8,    10,   15,    20,    30,
                                  40,  50,   70,   100,  150,  200,  250,  300,   360,   500,
                                  700, 1000, 1500, 2000, 2190, 3000, 5000, 10000, 20000, 50000};
  std::vector<int> degrees;
  for (int n : steps) {
    if (n < N) degrees.push_back(n);
  }
  if (N >= 2) degrees.push_back(N);
  return degrees;
}

void info(ModelOptionValues values, const std::string& file,
          const ReferenceOptionValues& reference) {
  const Ellipsoid ellipsoid = parse_ellipsoid(reference.ellipsoid);
  if (!file.empty() && !values.model.empty() && file != values.model)
    throw UsageError("two models: " + values.model + " (-m) and " + file + " (give one)");
  if (!file.empty()) values.model = file;
  values.model = find_model_file(values.model, quiet());
  // The notes go into the description, not to standard error.
  const LoadedModel model = load_model(values, /*quiet=*/true);
  std::ostream& out = std::cout;
  auto row = [&](const char* key, const std::string& value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%-18s", key);
    out << buf << value << '\n';
  };
  row("file", model.path);
  row("format", format_text(model));
  row("model", model.model_name);
  row("GM", model.GM > 0 ? number("%.10g", model.GM) + " m^3/s^2" : std::string("not stated"));
  row("radius",
      model.radius > 0 ? number("%.10g", model.radius) + " m" : std::string("not stated"));
  row("tide system", model.tide_system);
  row("normalization", model.norm);
  row("highest degree", std::to_string(model.max_degree));
  row("coefficients", std::to_string(model.coefficient_count));
  if (model.missing_pairs > 0) {
    row("missing",
        std::to_string(model.missing_pairs) + " pairs below the highest degree, read as 0");
  }
  row("C(2,0)", model.kept_degree >= 2 ? number("%.15e", model.C[cnm_index(2, 0)]) : "-");
  if (!model.sigma_C.empty()) {
    row("sigmas", (model.sigma_kind.empty() ? std::string("given") : model.sigma_kind) +
                      " standard deviations of C and S; sigma C(2,0) " +
                      (model.kept_degree >= 2 ? number("%.4e", model.sigma_C[cnm_index(2, 0)])
                                              : std::string("-")));
  }
  if (model.time_variable_records > 0) {
    row("time-variable", std::to_string(model.time_variable_records) + " records");
  }
  if (model.epoch_mjd) row("epoch", epoch_text(*model.epoch_mjd) + " (--epoch)");
  if (!model.reference_epochs_mjd.empty()) {
    std::string refs;
    for (double t : model.reference_epochs_mjd) refs += (refs.empty() ? "" : ", ") + epoch_text(t);
    row("reference epoch", refs);
  }
  if (!model.validity_intervals.empty()) {
    const std::size_t count = model.validity_intervals.size();
    row("intervals", std::to_string(count) + (count == 1 ? " interval" : " intervals") + ", " +
                         epoch_text(model.validity_intervals.front().begin_mjd) + " to " +
                         epoch_text(model.validity_intervals.back().end_mjd));
    for (const EpochInterval& i : model.validity_intervals) {
      const bool used =
          model.epoch_mjd && i.begin_mjd <= *model.epoch_mjd && *model.epoch_mjd < i.end_mjd;
      row("", epoch_text(i.begin_mjd) + " to " + epoch_text(i.end_mjd) +
                  (used ? "  (holds the epoch)" : ""));
    }
  }
  const std::optional<ModelScale> scale = coefficient_scale(model, ellipsoid);
  if (!scale) {
    row("computed with", "the normal ellipsoid's GM and a (the header is only range-tested)");
  } else if (scale->GM != ellipsoid.GM || scale->radius != ellipsoid.a) {
    row("computed with", "coefficients rescaled to the normal ellipsoid: x " +
                             number("%.12g", scale->GM / ellipsoid.GM) + " (GM) x " +
                             number("%.12g", scale->radius / ellipsoid.a) + "^n (radius)");
  } else if (model.GM == 0 || model.radius == 0) {
    row("computed with", "the normal ellipsoid's GM and a, which the table is taken to refer to");
  }
  row("normal ellipsoid", ellipsoid.description());
  for (const std::string& note : model.notes) row("note", note);

  out << "\nDegree variances c_n = sum_m C(n,m)^2 + S(n,m)^2 and degree amplitudes\n"
      << "     n            c_n   geoid [m]  gravity [mGal]\n";
  const std::vector<double> c = degree_variances(model);
  const ModelScale own = scale.value_or(ModelScale{ellipsoid.GM, ellipsoid.a});
  const double gravity_mgal = own.GM / (own.radius * own.radius) * 1e5;
  for (int n : table_degrees(model.kept_degree)) {
    const double amplitude = std::sqrt(c[n]);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%6d  %13.6e  %10.4f  %14.4f\n", n, c[n], own.radius * amplitude,
                  gravity_mgal * (n - 1) * amplitude);
    out << buf;
  }
}

}  // namespace

void register_info_command(CLI::App& app) {
  auto values = std::make_shared<ModelOptionValues>();
  auto file = std::make_shared<std::string>();
  auto reference = std::make_shared<ReferenceOptionValues>();
  CLI::App* cmd = app.add_subcommand("info", "Describe a model file");
  set_command_usage(*cmd,
                    "quendrill info [-m] [MODEL] [--epoch YYYY-MM-DD] [--gm GM] [--radius R] "
                    "[--allow-gaps] [--max-memory SIZE] [--ellipsoid E]");
  add_model_options(*cmd, *values, /*degree=*/false);
  add_reference_options(*cmd, *reference, /*functionals=*/false);
  cmd->add_option("model", *file, "the model, also without -m")->type_name("MODEL");
  add_verbosity_flags(*cmd);
  cmd->footer(
      "Examples:\n"
      "  quendrill info EGM96.gfc\n"
      "  quendrill info egm96            (by name, from the data folders: quendrill models)\n"
      "Shows the format found, GM, radius, tide system, highest degree, number of\n"
      "coefficients, C(2,0), the sigmas, epochs and validity intervals, and a short\n"
      "table of degree variances.");
  cmd->callback([values, file, reference, cmd] {
    run_command(*cmd, [&] { info(*values, *file, *reference); });
  });
}

}  // namespace quendrill
