// What quendrill.Model does, without Python: read and reduce a model once, then compute its
// elements at arrays of points (the engines of the command line) and on grids (its row
// pipeline). The pybind11 layer (Module.cpp) turns numpy arrays into the strided views
// below, releases the interpreter lock around these calls and gives them a callback that
// can stop a long computation between two pieces of work.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/ReferenceOptions.hpp"
#include "core/Elements.hpp"
#include "core/ReducedModel.hpp"
#include "formats/ModelReader.hpp"
#include "grid/GridGeometry.hpp"

namespace quendrill::python {

// The keyword arguments of quendrill.Model: the options of the command line's compute
// that choose and reduce the model, parsed and checked by its option definitions.
struct ModelRequest {
  std::string path;
  std::optional<std::string> ellipsoid;    // --ellipsoid: default, GRS80, WGS84 or a,f,GM,omega
  std::optional<int> max_degree;           // --max-degree; none: the model's own degree
  std::optional<int> min_degree;           // --min-degree; none: from the lowest
  std::optional<std::string> epoch;        // --epoch YYYY-MM-DD, for an ICGEM model's time terms
  std::optional<double> GM;                // --gm, m^3/s^2 of a plain table
  std::optional<double> radius;            // --radius, m of a plain table
  std::optional<std::string> tide_system;  // --tide-system of the results
  bool zero_degree = false;                // --zero-degree
  std::optional<double> W0;                // --w0, m^2/s^2
  std::optional<std::string> topography;   // --topography MODEL, for the geoid
  bool errors = false;                     // --errors: keep the coefficients' sigmas
  bool allow_gaps = false;                 // --allow-gaps: missing pairs read as 0
  std::optional<std::string> max_memory;   // --max-memory SIZE
  std::optional<double> density;           // --density of the topography, kg/m^3
  std::optional<std::string> model_tide_system;  // --model-tide-system
  bool residual = false;                         // --residual
  std::optional<std::string> subtract;           // --subtract MODEL
  std::optional<double> gauss;                   // --gauss KM
  std::optional<std::string> reference;          // --reference NAME
};

// What the model file holds, as `quendrill info` shows it.
struct ModelDescription {
  std::string path, format, name, tide_system, normalization;
  bool gzip = false;
  double GM = 0, radius = 0;  // of the file (m^3/s^2, m)
  int own_degree = 0;         // the highest degree in the file
  long coefficients = 0;
  double C20 = 0;  // NaN when the model has no degree 2
  int time_variable_records = 0;
  std::vector<std::string> notes;
  std::vector<double> degree_variances;  // c_n, n = 0 ... the degree read
};

// n-dimensional arrays of one shape, walked in C order: the broadcast latitude (degrees),
// longitude (degrees) and ellipsoidal height (m) of the points. Strides in bytes; a
// broadcast dimension has stride 0.
struct PointArrays {
  std::vector<std::ptrdiff_t> shape;
  const char* lat = nullptr;
  const char* lon = nullptr;
  const char* h = nullptr;
  std::vector<std::ptrdiff_t> lat_strides, lon_strides, h_strides;
  std::size_t size() const;
};

enum class EngineChoice { automatic, exact, fast };

// Called between two pieces of work (about every tenth of a second); it stops the
// computation by throwing.
using Checkpoint = std::function<void()>;

class Model {
 public:
  // Reads the model and reduces it by the normal field, as the command line does. Throws
  // InputError for a file that cannot be read or does not follow its format and
  // UsageError for a request that does not fit it.
  explicit Model(const ModelRequest& request);

  const ModelDescription& description() const { return description_; }
  const ReducedModel& reduced() const { return referenced_.model; }
  // The reduced model with the reference system of its results (tide system, the
  // description the grid files carry).
  const ReferencedModel& referenced() const { return referenced_; }

  // The elements of a list as --elements reads it ("" for the nine of the console
  // program), each followed by its error when the model was read with errors (as
  // --errors adds them). Throws UsageError for an element the model cannot give: the geoid
  // without a topography, an error without the coefficients' sigmas.
  std::vector<Element> elements(const std::string& list) const;

  // The elements at the points into out[k][i] (C order of the shape), k in the order of
  // `elements`. A point with a latitude beyond +-90 degrees or a coordinate that is not
  // finite gets NaN and is not computed, as the command line passes over such a record;
  // the others get bit for bit the command line's values. Throws UsageError when the
  // engine cannot serve the request.
  void compute(const PointArrays& points, std::span<double* const> out,
               std::span<const Element> elements, EngineChoice engine, int threads,
               const Checkpoint& checkpoint) const;

  // Refuses with UsageError, as the grid command refuses a grid, a grid whose values
  // (`elements` arrays of its nodes) and computation with `threads` threads need more memory
  // than this machine has.
  void check_grid_memory(const GridGeometry& grid, std::size_t elements, int threads) const;

  // The elements on the grid into out[k][j * nx + i], row j = 0 the southernmost, with
  // the command line's grid rows.
  void grid(const GridGeometry& grid, double height, std::span<double* const> out,
            std::span<const Element> elements, int threads, const Checkpoint& checkpoint) const;

 private:
  ModelDescription description_;
  ReferencedModel referenced_;
  bool errors_ = false;
};

// The engine the command line would use: the exact engine up to degree 360 unless `fast`
// is asked for, the fast engine above and for elements the exact engine does not compute.
// Throws UsageError when `exact` is asked for beyond what it computes.
bool use_fast_engine(const ReducedModel& model, const std::string& path,
                     std::span<const Element> elements, EngineChoice engine);

// Refuses with UsageError results at `points` points of `elements` elements that need more
// memory than this machine has (arrays broadcast from small ones can ask for that).
void check_point_memory(std::size_t points, std::size_t elements);

// Checks a grid's height as the grid command does (the geoid's is 0); throws UsageError.
void check_grid_height(double height, std::span<const Element> elements);

}  // namespace quendrill::python
