#include "cli/ReferenceOptions.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/CommandLine.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/ModelReader.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string number(const char* fmt, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, x);
  return buf;
}

// A number of the custom ellipsoid; "1/x" for the flattening.
double ellipsoid_number(std::string_view text, bool reciprocal_allowed, const char* what) {
  double x = 0;
  if (reciprocal_allowed && text.size() > 2 && text.substr(0, 2) == "1/") {
    double d = 0;
    if (parse_real(text.substr(2), d) && d > 0) return 1 / d;
  } else if (parse_real(text, x)) {
    return x;
  }
  throw UsageError("--ellipsoid: " + std::string(what) + " '" + std::string(text) +
                   "' is not a number");
}

TideSystem model_tide_system(const LoadedModel& model) {
  return parse_tide_system(model.tide_system).value_or(TideSystem::unknown);
}

std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The topography's heights as a model the row builder sums from degree 0.
ReducedModel topography_model(const std::string& path) {
  LoadedModel t = read_model(path, ModelReadOptions{});
  if (t.product_type == "gravity_field" && t.detected.format == ModelFormat::Icgem) {
    throw UsageError("--topography: " + path +
                     " is a gravity field model; the geoid needs the spherical harmonics of "
                     "the topography's heights (ICGEM product_type topography, e.g. DTM2006.0)");
  }
  ReducedModel m;
  m.max_degree = t.kept_degree;
  m.C = std::move(t.C);
  m.S = std::move(t.S);
  m.C.resize(std::max<std::size_t>(m.C.size(), 1), 0.0);
  m.S.resize(m.C.size(), 0.0);
  m.C[cnm_index(0, 0)] = t.C00;
  m.S[cnm_index(0, 0)] = 0.0;
  return m;
}

}  // namespace

void add_reference_options(CLI::App& command, ReferenceOptionValues& values, bool functionals) {
  command
      .add_option("--ellipsoid", values.ellipsoid,
                  "normal ellipsoid: default (GM 3.986004415e14, a 6378136.3 m), GRS80, WGS84, "
                  "or a,f,GM,omega (f as a number or 1/x)")
      ->type_name("NAME|a,f,GM,omega");
  if (!functionals) return;
  command.add_flag("--zero-degree", values.zero_degree,
                   "add the zero-degree term: (GM_model - GM)/r to T and -(W0 - U0) to the "
                   "height anomalies, geoid and gravity anomalies");
  command
      .add_option("--w0", values.W0,
                  "W0 of the zero-degree term, m^2/s^2 (default: U0 of the ellipsoid; IAG "
                  "2015: 62636853.4)")
      ->type_name("W0");
  command
      .add_option("--tide-system", values.tide_system,
                  "tide system of the results: tide_free, zero_tide or mean_tide (default: the "
                  "model's, unconverted)")
      ->check(CLI::IsMember({"tide_free", "zero_tide", "mean_tide"}).description(""))
      ->type_name("SYSTEM");
  command
      .add_option("--min-degree", values.min_degree,
                  "leave out the degrees below this one (with --max-degree: a band of the field)")
      ->check(CLI::Range(0, max_model_degree).description(""))
      ->type_name("N");
  command
      .add_option("--topography", values.topography,
                  "spherical harmonics of the topography's heights in metres (ICGEM "
                  "product_type topography, e.g. DTM2006.0), for the geoid")
      ->type_name("MODEL");
  command.add_flag("--errors", values.errors,
                   "add the standard deviation <name>_error of every element, from the model's "
                   "sigmas (uncorrelated)");
}

Ellipsoid parse_ellipsoid(const std::string& text) {
  const std::string name = lower(text);
  if (name.empty() || name == "default") return program_ellipsoid();
  if (name == "grs80") return grs80_ellipsoid();
  if (name == "wgs84") return wgs84_ellipsoid();
  std::vector<std::string_view> f;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    f.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (f.size() != 4) {
    throw UsageError("--ellipsoid: '" + text +
                     "' is neither default, GRS80, WGS84 nor a,f,GM,omega (four numbers)");
  }
  const double a = ellipsoid_number(f[0], false, "a");
  const double flattening = ellipsoid_number(f[1], true, "f");
  const double GM = ellipsoid_number(f[2], false, "GM");
  const double omega = ellipsoid_number(f[3], false, "omega");
  if (!(a > 0) || !(flattening > 0 && flattening < 0.05) || !(GM > 0) || !(omega >= 0)) {
    throw UsageError("--ellipsoid: a and GM must be positive, 0 < f < 0.05 and omega >= 0 (" +
                     text + ")");
  }
  Ellipsoid e = Ellipsoid::from_flattening("custom", GM, a, flattening, omega);
  if (!(e.J2 > 0) || !std::isfinite(e.U0)) {
    throw UsageError("--ellipsoid: " + text + " is no level ellipsoid (its J2 is not positive)");
  }
  return e;
}

namespace {

// What can be refused without reading the model.
void check_reference_request(const ModelOptionValues& model_values,
                             const ReferenceOptionValues& ref, std::span<const Element> elements) {
  parse_ellipsoid(ref.ellipsoid);
  if (ref.W0 && !ref.zero_degree) throw UsageError("--w0 needs --zero-degree");
  if (ref.W0 && !(*ref.W0 > 0)) throw UsageError("--w0 must be a positive potential in m^2/s^2");
  if (ref.zero_degree && ref.min_degree > 0) {
    throw UsageError("--zero-degree adds the degree-0 term, which --min-degree " +
                     std::to_string(ref.min_degree) + " leaves out");
  }
  if (model_values.max_degree >= 0 && ref.min_degree > model_values.max_degree) {
    throw UsageError("--min-degree " + std::to_string(ref.min_degree) +
                     " lies above --max-degree " + std::to_string(model_values.max_degree));
  }
  const unsigned needs = needs_of(elements);
  if ((needs & needs_topography) && ref.topography.empty()) {
    throw UsageError(
        "the geoid needs the heights of the topography: give them with --topography MODEL");
  }
  if (!ref.topography.empty() && !(needs & needs_topography)) {
    throw UsageError("--topography serves the geoid only; add geoid to --elements");
  }
}

}  // namespace

std::vector<Element> with_error_elements(std::vector<Element> elements) {
  const std::size_t count = elements.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (const auto e = error_element(elements[k]);
        e && std::find(elements.begin(), elements.end(), *e) == elements.end())
      elements.push_back(*e);
  }
  return elements;
}

ReferencedModel load_referenced_model(const ModelOptionValues& model_values,
                                      const ReferenceOptionValues& ref,
                                      std::vector<Element> elements, bool quiet) {
  // The request first: what can be refused without reading anything.
  check_reference_request(model_values, ref, elements);
  return reference_model(load_model(model_values, quiet), model_values, ref, std::move(elements));
}

ReferencedModel reference_model(LoadedModel model, const ModelOptionValues& model_values,
                                const ReferenceOptionValues& ref, std::vector<Element> elements) {
  check_reference_request(model_values, ref, elements);
  const Ellipsoid ellipsoid = parse_ellipsoid(ref.ellipsoid);
  if (ref.errors) elements = with_error_elements(std::move(elements));

  ReferencedModel out;
  if (ref.min_degree > model.kept_degree) {
    throw UsageError("--min-degree " + std::to_string(ref.min_degree) + " lies above the degree " +
                     std::to_string(model.kept_degree) + " of " + model_values.model);
  }
  bool wants_errors = false;
  for (const Element e : elements) wants_errors = wants_errors || is_error_element(e);
  // Columns of zeros are no standard deviations.
  const auto zero = [](double x) { return x == 0.0; };
  const bool no_sigmas = std::all_of(model.sigma_C.begin(), model.sigma_C.end(), zero) &&
                         std::all_of(model.sigma_S.begin(), model.sigma_S.end(), zero);
  if (wants_errors && no_sigmas) {
    throw UsageError("--errors: " + model_values.model +
                     " has no standard deviations of its coefficients");
  }

  if (model.detected.format == ModelFormat::Icgem) out.model_name = model.model_name;

  // Tide system: the coefficients go to the requested system (zero tide for mean-tide
  // results, whose heights get the direct term).
  out.model_tide = model_tide_system(model);
  out.tide = out.model_tide;
  double C20_offset = 0.0;
  bool tide_direct = false;
  if (!ref.tide_system.empty()) {
    out.tide = *parse_tide_system(ref.tide_system);
    if (out.model_tide == TideSystem::unknown) {
      throw UsageError("--tide-system " + ref.tide_system + ": the tide system of " +
                       model_values.model + " is unknown ('" + model.tide_system +
                       "'), so its C(2,0) cannot be converted");
    }
    const TideSystem coefficients =
        out.tide == TideSystem::mean_tide ? TideSystem::zero_tide : out.tide;
    C20_offset = C20_change(out.model_tide, coefficients);
    tide_direct = out.tide == TideSystem::mean_tide;
  }

  // The scale of the coefficients: a native model with the program's ellipsoid is taken as
  // referring to it (the console program's rule); otherwise the model's own GM and radius.
  const int N = model.kept_degree;
  const bool native_as_is =
      model.detected.format == ModelFormat::Native && ellipsoid.name == program_ellipsoid().name;
  std::optional<ModelScale> scale;
  if (!native_as_is) {
    scale = ModelScale{model.GM > 0 ? model.GM : ellipsoid.GM,
                       model.radius > 0 ? model.radius : ellipsoid.a};
  }
  out.model = reduce(std::move(model.C), std::move(model.S), N, scale, ellipsoid, C20_offset);
  if (wants_errors) {
    // The sigmas in the same scale: (GM_model/GM)(R_model/a)^n.
    out.model.sigma_C = std::move(model.sigma_C);
    out.model.sigma_S = std::move(model.sigma_S);
    out.model.sigma_C.resize(out.model.C.size(), 0.0);
    out.model.sigma_S.resize(out.model.S.size(), 0.0);
    if (scale) rescale(out.model.sigma_C, out.model.sigma_S, N, *scale, ellipsoid);
  }
  if (ref.min_degree > 0) keep_degrees_from(out.model, ref.min_degree);
  const double C00 = model.C00 != 0.0 ? model.C00 : 1.0;
  const double GM_model = scale ? scale->GM : ellipsoid.GM;
  out.model.degree0 = (C00 * GM_model) / ellipsoid.GM - 1;
  out.model.zero_degree = ref.zero_degree;
  const double W0 = ref.W0.value_or(ellipsoid.U0);
  out.model.dW = ref.zero_degree ? W0 - ellipsoid.U0 : 0.0;
  out.model.tide_direct = tide_direct;
  if (!ref.topography.empty()) out.topography = topography_model(ref.topography);
  out.elements = std::move(elements);

  // What the outputs say.
  auto& d = out.description;
  d.emplace_back("degrees", std::to_string(std::max(ref.min_degree, 2)) + ".." +
                                std::to_string(out.model.max_degree) +
                                (ref.zero_degree ? " and the degree-0 term" : ""));
  d.emplace_back("ellipsoid",
                 ellipsoid.description() + ", U0 = " + number("%.4f", ellipsoid.U0) + " m^2/s^2");
  std::string tide = std::string(tide_system_name(out.tide));
  if (ref.tide_system.empty()) {
    tide += " (the model's, unconverted)";
  } else if (out.tide != out.model_tide || out.tide == TideSystem::mean_tide) {
    tide += " (converted from the model's " + std::string(tide_system_name(out.model_tide)) +
            (tide_direct ? "; heights with the permanent tide's direct term)" : ")");
  } else {
    tide += " (the model's)";
  }
  d.emplace_back("tide_system", tide);
  if (model.epoch_mjd) {
    d.emplace_back("epoch",
                   epoch_text(*model.epoch_mjd) + " (time-variable terms evaluated at it)");
  }
  d.emplace_back("zero_degree_term",
                 ref.zero_degree
                     ? "included: (GM_model - GM)/r with GM_model = " + number("%.10g", GM_model) +
                           " m^3/s^2, W0 - U0 with W0 = " + number("%.4f", W0) + " m^2/s^2"
                     : "not included");
  if (!ref.topography.empty()) d.emplace_back("topography", file_name(ref.topography));
  return out;
}

std::string comment_lines(const std::vector<std::pair<std::string, std::string>>& description) {
  std::string s;
  for (const auto& [key, value] : description) s += "# " + key + ": " + value + "\n";
  return s;
}

}  // namespace quendrill
