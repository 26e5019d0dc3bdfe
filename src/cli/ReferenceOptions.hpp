// The options of the reference system and of the functionals, shared by compute, grid and
// info: the normal ellipsoid, the zero-degree term, the tide system, the degree window,
// the topography of the geoid and the commission errors; and the way from them and a
// model file to the reduced model the engines sum.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/ModelOptions.hpp"
#include "core/Elements.hpp"
#include "core/Ellipsoid.hpp"
#include "core/ReducedModel.hpp"
#include "core/TideSystem.hpp"
#include "formats/ModelReader.hpp"

namespace CLI {
class App;
}

namespace quendrill {

struct ReferenceOptionValues {
  std::string ellipsoid;          // --ellipsoid NAME | a,f,GM,omega; "" = the program's own
  bool zero_degree = false;       // --zero-degree
  std::optional<double> W0;       // --w0, m^2/s^2 (default: U0 of the ellipsoid)
  std::string tide_system;        // --tide-system; "" = the model's, unconverted
  int min_degree = 0;             // --min-degree
  std::string topography;         // --topography MODEL, for the geoid
  double density = 0;             // --density of the topography, kg/m^3; 0: crust_density
  bool errors = false;            // --errors
  std::string model_tide_system;  // --model-tide-system: of a model that states none
  bool residual = false;          // --residual: the model is a residual or difference field
  std::string subtract;           // --subtract MODEL: the difference model - MODEL (residual)
  double water_density = 0;       // --water-density of the equivalent water height; 0: 1000
  double gauss_km = 0;            // --gauss: half-value radius of the Gaussian filter, km; 0: none
  std::string preset;             // --reference NAME: a published reference system
};

// --ellipsoid on every command; with `functionals` (compute, grid) also --reference,
// --zero-degree, --w0, --tide-system, --model-tide-system, --residual, --subtract,
// --min-degree, --topography, --density and --errors.
void add_reference_options(CLI::App& command, ReferenceOptionValues& values,
                           bool functionals = true);

// The ellipsoid of --ellipsoid: "default" (the program's level ellipsoid, also for ""),
// "GRS80", "WGS84" (any case), or "a,f,GM,omega" with f as a number or 1/x (m, -,
// m^3/s^2, rad/s). Throws UsageError.
Ellipsoid parse_ellipsoid(const std::string& text);

// A model reduced in the chosen reference system, with what outputs say about it.
struct ReferencedModel {
  ReducedModel model;
  std::string model_name;  // the model's own name (ICGEM modelname) or ""
  ModelScale scale;        // the GM and radius its coefficients refer to (coefficient_scale())
  std::optional<ReducedModel> topography;  // heights of --topography (degrees from 0)
  std::vector<Element> elements;           // the requested ones, then their errors (--errors)
  TideSystem model_tide = TideSystem::unknown;
  TideSystem tide = TideSystem::unknown;  // the tide system of the results
  // "key: value" lines naming the model, the degrees, the ellipsoid, the tide system and
  // the zero-degree term, for CSV comments and file attributes.
  std::vector<std::pair<std::string, std::string>> description;
  const ReducedModel* topography_model() const { return topography ? &*topography : nullptr; }
};

// Reads the model (and the topography model), checks the options against the model and
// the elements (UsageError: --w0 without --zero-degree, a tide conversion of a model of
// unknown tide system, the geoid without --topography, --errors for a model without
// sigmas, --zero-degree with --min-degree above 0, ...), and reduces it: coefficients
// brought to the ellipsoid's GM and a (a native file with the program's ellipsoid is taken
// as it is, as the console program takes it), C(2,0) converted between tide systems, the
// normal field subtracted, degrees below --min-degree left out, the degree-0 term and
// W0 - U0 recorded. With --subtract the second model is read with the same reading options
// and subtracted (core/ModelDifference: brought to the first's GM, radius and tide system),
// and the difference is taken as a residual field. Notes of the readers go to standard
// error unless `quiet`.
ReferencedModel load_referenced_model(const ModelOptionValues& model_values,
                                      const ReferenceOptionValues& reference,
                                      std::vector<Element> elements, bool quiet);

// The same for a model already read by load_model(model_values, ...); its coefficients
// move into the result (pass a copy to keep them).
ReferencedModel reference_model(LoadedModel model, const ModelOptionValues& model_values,
                                const ReferenceOptionValues& reference,
                                std::vector<Element> elements);

// Throws UsageError for an element that holds the normal field (the potential, gravity and
// its vector) or the topography (the geoid): no element of a residual field.
void check_residual_elements(std::span<const Element> elements);

// Throws UsageError for an element that is the mass of a change of the field (surface
// mass, water height) unless the field is a residual or difference field.
void check_difference_elements(std::span<const Element> elements, bool residual);

// The elements followed by the commission errors of those that have one (--errors).
std::vector<Element> with_error_elements(std::vector<Element> elements);

// The "key: value" description as '#' comment lines.
std::string comment_lines(const std::vector<std::pair<std::string, std::string>>& description);

}  // namespace quendrill
