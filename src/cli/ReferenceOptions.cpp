#include "cli/ReferenceOptions.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/CommandLine.hpp"
#include "core/Errors.hpp"
#include "core/GaussianFilter.hpp"
#include "core/LoadLove.hpp"
#include "core/ModelDifference.hpp"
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
  command
      .add_option("--density", values.density,
                  "density of the topography's masses for the geoid, kg/m^3 (default 2670)")
      ->type_name("RHO")
      ->check(CLI::Range(500.0, 5000.0).description(""));
  command
      .add_option("--model-tide-system", values.model_tide_system,
                  "the tide system of a model that states none (a plain table, an NGA file): "
                  "tide_free, zero_tide or mean_tide")
      ->check(CLI::IsMember({"tide_free", "zero_tide", "mean_tide"}).description(""))
      ->type_name("SYSTEM");
  command.add_flag("--residual", values.residual,
                   "the model is a residual or difference field (a month minus a mean, a model "
                   "minus another): its coefficients are those of T as they stand, no normal "
                   "field is subtracted");
  command
      .add_option("--subtract", values.subtract,
                  "subtract this model from the model (a static mean field, another month): "
                  "brought to the model's GM, radius and tide system first; the difference is "
                  "a residual field")
      ->type_name("MODEL");
  command
      .add_option("--water-density", values.water_density,
                  "density of water for equivalent_water_height, kg/m^3 (default 1000)")
      ->type_name("RHO")
      ->check(CLI::Range(500.0, 2000.0).description(""));
  command
      .add_option("--gauss", values.gauss_km,
                  "smooth the field with a Gaussian filter of this half-value radius, km "
                  "(Jekeli 1981): its coefficients times the filter's weights W_n")
      ->type_name("KM")
      ->check(CLI::Range(1.0, 20000.0).description(""));
  command
      .add_option("--reference", values.preset,
                  "a published reference system in one word: nga-egm96 (WGS84, the zero-degree "
                  "term with W0 = 62636856.88 m^2/s^2: NGA's EGM96 geoid grids)")
      ->check(CLI::IsMember({"nga-egm96"}).description(""))
      ->type_name("NAME");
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
  // The normal field of another body, or of none, makes every element absurd (a = 1 m
  // rescales degree n by 6e6^n): the constants must be the Earth's, as a model's are. The
  // flattenings of the Earth's ellipsoids differ by 1 % (Clarke 1866: 1/294.98), a normal
  // field may leave out the rotation (omega = 0).
  const Ellipsoid& earth = wgs84_ellipsoid();
  if (!is_earth_radius(a)) {
    throw UsageError("--ellipsoid: a " + std::string(f[0]) +
                     " m is not the Earth's (6378137 m within 1 %)");
  }
  if (!(std::fabs(flattening / earth.f - 1.0) <= 0.05)) {
    throw UsageError("--ellipsoid: f " + std::string(f[1]) +
                     " is not the Earth's (1/298.257 within 5 %)");
  }
  if (!is_earth_GM(GM)) {
    throw UsageError("--ellipsoid: GM " + std::string(f[2]) +
                     " m^3/s^2 is not the Earth's (3.986e14 m^3/s^2 within 1 %)");
  }
  if (omega != 0 && !(std::fabs(omega / earth.omega - 1.0) <= 0.01)) {
    throw UsageError("--ellipsoid: omega " + std::string(f[3]) +
                     " rad/s is not the Earth's (7.292115e-5 rad/s within 1 %, or 0)");
  }
  Ellipsoid e = Ellipsoid::from_flattening("custom", GM, a, flattening, omega);
  if (!(e.J2 > 0) || !std::isfinite(e.U0)) {
    throw UsageError("--ellipsoid: " + text + " is no level ellipsoid (its J2 is not positive)");
  }
  return e;
}

void check_residual_elements(std::span<const Element> elements) {
  for (const Element e : elements) {
    if (element_info(e).needs & (needs_total_field | needs_topography)) {
      throw UsageError("--residual: " + std::string(element_name(e)) +
                       " is no element of a residual or difference field (its change is that "
                       "of " +
                       std::string(e == Element::geoid       ? "height_anomaly_ell"
                                   : e == Element::potential ? "disturbing_potential"
                                                             : "gravity_disturbance") +
                       ")");
    }
  }
}

void check_difference_elements(std::span<const Element> elements, bool residual) {
  if (residual) return;
  for (const Element e : elements) {
    if (element_info(e).needs & needs_difference) {
      throw UsageError(std::string(element_name(e)) +
                       " is the mass of a change of the field: it needs a difference (--subtract "
                       "MODEL) or a residual field (--residual); the load formula applied to a "
                       "whole field would give the Earth's mass as a surface layer");
    }
  }
}

namespace {

// W0 of NGA's EGM96 geoid grids (egm96_15.gtx, PROJ's us_nga_egm96_15.tif): on WGS84 it
// gives their zero-degree term of -0.53 m (Lemoine et al. 1998, The Development of the
// Joint NASA GSFC and NIMA Geopotential Model EGM96, NASA/TP-1998-206861, sec. 11.3.2).
constexpr double nga_egm96_W0 = 62636856.88;
constexpr double max_W0_from_U0 = 1000.0;  // m^2/s^2

// The options with the values of --reference filled in; an option that contradicts them is
// a UsageError. A difference (--subtract) is a residual field.
ReferenceOptionValues with_preset(ReferenceOptionValues ref) {
  if (!ref.subtract.empty()) ref.residual = true;
  if (ref.preset.empty()) return ref;
  const std::string what = "--reference " + ref.preset;
  if (!ref.ellipsoid.empty() && lower(ref.ellipsoid) != "wgs84") {
    throw UsageError(what + " computes on WGS84; --ellipsoid " + ref.ellipsoid + " contradicts it");
  }
  if (ref.gauss_km != 0) throw UsageError(what + " is no smoothed field (--gauss)");
  if (ref.W0 && *ref.W0 != nga_egm96_W0) {
    throw UsageError(what + " takes W0 = 62636856.88 m^2/s^2; --w0 contradicts it");
  }
  if (ref.residual) {
    throw UsageError(what + " is the reference system of a full field, not of " +
                     (ref.subtract.empty() ? "--residual" : "--subtract"));
  }
  ref.ellipsoid = "WGS84";
  ref.zero_degree = true;
  ref.W0 = nga_egm96_W0;
  return ref;
}

// What can be refused without reading the model.
void check_reference_request(const ModelOptionValues& model_values,
                             const ReferenceOptionValues& ref, std::span<const Element> elements) {
  const Ellipsoid ellipsoid = parse_ellipsoid(ref.ellipsoid);
  const unsigned needs = needs_of(elements);
  if (ref.residual) {
    if (!ref.tide_system.empty() || !ref.model_tide_system.empty()) {
      throw UsageError(
          "--residual: a residual or difference field holds no permanent tide to "
          "convert (--tide-system, --model-tide-system)");
    }
    if (ref.W0) throw UsageError("--residual: W0 - U0 is no part of a residual field (--w0)");
    check_residual_elements(elements);
  }
  check_difference_elements(elements, ref.residual);
  if (ref.water_density != 0 && std::find(elements.begin(), elements.end(),
                                          Element::equivalent_water_height) == elements.end()) {
    throw UsageError("--water-density serves equivalent_water_height only; add it to --elements");
  }
  if (ref.W0 && !ref.zero_degree) throw UsageError("--w0 needs --zero-degree");
  if (ref.W0 && !(*ref.W0 > 0)) throw UsageError("--w0 must be a positive potential in m^2/s^2");
  // The geoid's potential differs from U0 of any Earth ellipsoid by a few m^2/s^2 (0.5 m of
  // height for EGM96 on WGS84); 1000 m^2/s^2 are 100 m.
  if (ref.W0 && !(std::fabs(*ref.W0 - ellipsoid.U0) <= max_W0_from_U0)) {
    throw UsageError("--w0 " + number("%.10g", *ref.W0) +
                     " m^2/s^2 is not the geoid's potential (U0 of the ellipsoid, " +
                     number("%.2f", ellipsoid.U0) + " m^2/s^2, within 1000 m^2/s^2)");
  }
  if (ref.zero_degree && ref.min_degree > 0) {
    throw UsageError("--zero-degree adds the degree-0 term, which --min-degree " +
                     std::to_string(ref.min_degree) + " leaves out");
  }
  if (model_values.max_degree >= 0 && ref.min_degree > model_values.max_degree) {
    throw UsageError("--min-degree " + std::to_string(ref.min_degree) +
                     " lies above --max-degree " + std::to_string(model_values.max_degree));
  }
  if ((needs & needs_topography) && ref.topography.empty()) {
    throw UsageError(
        "the geoid needs the heights of the topography: give them with --topography MODEL");
  }
  if (!ref.topography.empty() && !(needs & needs_topography)) {
    throw UsageError("--topography serves the geoid only; add geoid to --elements");
  }
  if (ref.density != 0 && !(needs & needs_topography)) {
    throw UsageError("--density serves the geoid only; add geoid to --elements");
  }
}

// A model of another body passes the checks of GM and radius when its file states the
// Earth's (a plain table has none): its flattening term tells it. C(2,0) of every Earth
// model lies within 1e-5 of the normal field's -J2/sqrt(5) (-4.8417e-4); Mars's is 1.8
// times it, the Moon's and Venus's a fifth and a hundredth. `reduced` holds C(2,0) minus
// the normal field's.
void check_earth_flattening(const ReducedModel& reduced, const std::string& path) {
  if (reduced.max_degree < 2) return;
  const double normal = -reduced.ellipsoid.J2 / std::sqrt(5.0);
  const double C20 = reduced.C[cnm_index(2, 0)] + normal;
  if (std::fabs(C20 - normal) <= 0.01 * std::fabs(normal)) return;
  throw InputError(path, "C(2,0) = " + number("%.6e", C20) + " is " + number("%.3g", C20 / normal) +
                             " times the Earth's (" + number("%.6e", normal) +
                             "): not a model of the Earth's gravity field (another body's?); "
                             "--residual takes a residual or difference field as it stands");
}

// What a model's coefficients refer to: coefficient_scale(), the ellipsoid's where it gives
// none (a native model with the program's ellipsoid).
ModelScale scale_of(const LoadedModel& model, const Ellipsoid& ellipsoid) {
  return coefficient_scale(model, ellipsoid).value_or(ModelScale{ellipsoid.GM, ellipsoid.a});
}

FieldCoefficients field_of(const LoadedModel& model, const Ellipsoid& ellipsoid) {
  FieldCoefficients f;
  f.name = file_name(model.path);
  f.N = model.kept_degree;
  f.C = model.C;
  f.S = model.S;
  f.sigma_C = model.sigma_C;
  f.sigma_S = model.sigma_S;
  f.C00 = model.C00;
  f.scale = scale_of(model, ellipsoid);
  f.tide = model_tide_system(model);
  return f;
}

// --subtract: `model` becomes the difference model - the model of ref.subtract, read with
// the same reading options, in the scale and tide system of `model`. Returns what the
// outputs say of the subtracted model.
std::string subtract_model(LoadedModel& model, const ModelOptionValues& model_values,
                           const ReferenceOptionValues& ref, const Ellipsoid& ellipsoid) {
  ModelReadOptions options = model_read_options(model_values);
  options.GM.reset();  // --gm and --radius state those of the model, not of the subtracted
  options.radius.reset();
  const LoadedModel second = read_model(ref.subtract, options);
  if (second.product_type != "gravity_field") {
    throw UsageError("--subtract: " + ref.subtract + " is no gravity field model (" +
                     second.product_type + ")");
  }
  FieldDifference d = subtract_fields(field_of(model, ellipsoid), field_of(second, ellipsoid));
  const ModelScale s2 = scale_of(second, ellipsoid);
  model.kept_degree = d.N;
  model.C = std::move(d.C);
  model.S = std::move(d.S);
  if (!d.sigma_C.empty()) {  // else the model's own stand for the difference's
    model.sigma_C = std::move(d.sigma_C);
    model.sigma_S = std::move(d.sigma_S);
  }
  model.C00 = d.C00;
  std::string text = file_name(second.path) + " (GM " + number("%.10g", s2.GM) +
                     " m^3/s^2, radius " + number("%.10g", s2.radius) + " m, " +
                     std::string(tide_system_name(model_tide_system(second)));
  if (d.tide_converted) text += ", C(2,0) converted to " + std::string(tide_system_name(d.tide));
  return text + ")";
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
  const ReferenceOptionValues checked = with_preset(ref);
  check_reference_request(model_values, checked, elements);
  return reference_model(load_model(model_values, quiet), model_values, ref, std::move(elements));
}

ReferencedModel reference_model(LoadedModel model, const ModelOptionValues& model_values,
                                const ReferenceOptionValues& ref_in,
                                std::vector<Element> elements) {
  const ReferenceOptionValues ref = with_preset(ref_in);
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
  std::string subtracted;
  if (!ref.subtract.empty()) subtracted = subtract_model(model, model_values, ref, ellipsoid);

  // Tide system: the coefficients go to the requested system (zero tide for mean-tide
  // results, whose heights get the direct term).
  out.model_tide = model_tide_system(model);
  if (!ref.model_tide_system.empty()) {
    const TideSystem declared = *parse_tide_system(ref.model_tide_system);
    if (out.model_tide != TideSystem::unknown && out.model_tide != declared) {
      throw UsageError("--model-tide-system " + ref.model_tide_system + ": " + model_values.model +
                       " states its own, " + std::string(tide_system_name(out.model_tide)));
    }
    out.model_tide = declared;
  }
  out.tide = out.model_tide;
  double C20_offset = 0.0;
  bool tide_direct = false;
  if (!ref.tide_system.empty()) {
    out.tide = *parse_tide_system(ref.tide_system);
    if (out.model_tide == TideSystem::unknown) {
      throw UsageError("--tide-system " + ref.tide_system + ": the tide system of " +
                       model_values.model + " is unknown ('" + model.tide_system +
                       "'), so its C(2,0) cannot be converted (--model-tide-system declares "
                       "it)");
    }
    const TideSystem coefficients =
        out.tide == TideSystem::mean_tide ? TideSystem::zero_tide : out.tide;
    C20_offset = C20_change(out.model_tide, coefficients);
    tide_direct = out.tide == TideSystem::mean_tide;
  }

  const int N = model.kept_degree;
  const std::optional<ModelScale> scale = coefficient_scale(model, ellipsoid);
  out.scale = scale.value_or(ModelScale{ellipsoid.GM, ellipsoid.a});
  out.model =
      reduce(std::move(model.C), std::move(model.S), N, scale, ellipsoid, C20_offset, ref.residual);
  if (!ref.residual) check_earth_flattening(out.model, model.path);
  if (wants_errors) {
    // The sigmas in the same scale: (GM_model/GM)(R_model/a)^n.
    out.model.sigma_C = std::move(model.sigma_C);
    out.model.sigma_S = std::move(model.sigma_S);
    out.model.sigma_C.resize(out.model.C.size(), 0.0);
    out.model.sigma_S.resize(out.model.S.size(), 0.0);
    if (scale) rescale(out.model.sigma_C, out.model.sigma_S, N, *scale, ellipsoid);
  }
  if (ref.min_degree > 0) keep_degrees_from(out.model, ref.min_degree);
  const double GM_model = out.scale.GM;
  if (ref.residual) {
    out.model.degree0 = (model.C00 * GM_model) / ellipsoid.GM;
  } else {
    const double C00 = model.C00 != 0.0 ? model.C00 : 1.0;
    out.model.degree0 = (C00 * GM_model) / ellipsoid.GM - 1;
  }
  if (ref.density != 0) out.model.topography_density = ref.density;
  if (ref.water_density != 0) out.model.water_density = ref.water_density;
  if (ref.gauss_km != 0) {
    apply_degree_weights(out.model,
                         gaussian_weights(ref.gauss_km * 1000, ellipsoid.a, out.model.max_degree));
  }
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
  const std::string declared =
      ref.model_tide_system.empty() ? "" : ", as --model-tide-system declares";
  if (ref.residual) {
    tide = "none (a residual field)";
  } else if (ref.tide_system.empty()) {
    tide += " (the model's" + declared + ", unconverted)";
  } else if (out.tide != out.model_tide || out.tide == TideSystem::mean_tide) {
    tide += " (converted from the model's " + std::string(tide_system_name(out.model_tide)) +
            declared + (tide_direct ? "; with the permanent tide's direct part)" : ")");
  } else {
    tide += " (the model's" + declared + ")";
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
  if (!subtracted.empty()) {
    d.emplace_back("field", "difference: " + file_name(model.path) + " minus " + subtracted +
                                "; no normal field subtracted");
  } else if (ref.residual) {
    d.emplace_back("field", "residual or difference field: no normal field subtracted");
  }
  if (ref.gauss_km != 0) {
    d.emplace_back("filter", "Gaussian, half-value radius " + number("%g", ref.gauss_km) +
                                 " km (Jekeli 1981; Wahr et al. 1998 eqs. 30-34)");
  }
  if (needs_of(out.elements) & needs_difference) {
    d.emplace_back("load", "degrees from 2, rho_e = " + number("%g", earth_mean_density) +
                               " kg/m^3, rho_w = " + number("%g", out.model.water_density) +
                               " kg/m^3, k'_n of Wahr et al. 1998 Table 1");
  }
  if (!ref.topography.empty()) {
    d.emplace_back("topography", file_name(ref.topography) + ", density " +
                                     number("%g", out.model.topography_density) + " kg/m^3");
  }
  return out;
}

std::string comment_lines(const std::vector<std::pair<std::string, std::string>>& description) {
  std::string s;
  for (const auto& [key, value] : description) s += "# " + key + ": " + value + "\n";
  return s;
}

}  // namespace quendrill
