#include "PythonModel.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "cli/ModelOptions.hpp"
#include "core/Coordinates.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"
#include "engine/ThreadPool.hpp"
#include "grid/GridBudget.hpp"
#include "grid/GridModelKernel.hpp"
#include "grid/GridPipeline.hpp"
#include "grid/GridSink.hpp"

namespace quendrill::python {

namespace {

// The command line's arguments for the request, as --option=value so that a value
// beginning with '-' stays a value.
std::vector<std::string> model_arguments(const ModelRequest& r) {
  const auto number = [](double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);  // reads back to the same double
    return std::string(text);
  };
  std::vector<std::string> arguments{"--model=" + r.path};
  if (r.ellipsoid) arguments.push_back("--ellipsoid=" + *r.ellipsoid);
  if (r.max_degree) arguments.push_back("--max-degree=" + std::to_string(*r.max_degree));
  if (r.min_degree) arguments.push_back("--min-degree=" + std::to_string(*r.min_degree));
  if (r.epoch) arguments.push_back("--epoch=" + *r.epoch);
  if (r.GM) arguments.push_back("--gm=" + number(*r.GM));
  if (r.radius) arguments.push_back("--radius=" + number(*r.radius));
  if (r.tide_system) arguments.push_back("--tide-system=" + *r.tide_system);
  if (r.zero_degree) arguments.push_back("--zero-degree");
  if (r.W0) arguments.push_back("--w0=" + number(*r.W0));
  if (r.topography) arguments.push_back("--topography=" + *r.topography);
  if (r.errors) arguments.push_back("--errors");
  if (r.allow_gaps) arguments.push_back("--allow-gaps");
  if (r.max_memory) arguments.push_back("--max-memory=" + *r.max_memory);
  if (r.density) arguments.push_back("--density=" + number(*r.density));
  if (r.model_tide_system) arguments.push_back("--model-tide-system=" + *r.model_tide_system);
  if (r.residual) arguments.push_back("--residual");
  if (r.subtract) arguments.push_back("--subtract=" + *r.subtract);
  if (r.gauss) arguments.push_back("--gauss=" + number(*r.gauss));
  if (r.reference) arguments.push_back("--reference=" + *r.reference);
  return arguments;
}

struct Options {
  ModelOptionValues model;
  ReferenceOptionValues reference;
};

// No argument of a command line holds a NUL character, and the system reads a text only up
// to one: a file name with one would open another file.
void check_text(const char* keyword, const std::optional<std::string>& text) {
  if (!text) return;
  if (const std::size_t nul = text->find('\0'); nul != std::string::npos)
    throw UsageError(std::string(keyword) + ": a NUL character after '" + text->substr(0, nul) +
                     "'");
}

void check_texts(const ModelRequest& r) {
  check_text("path", r.path);
  check_text("ellipsoid", r.ellipsoid);
  check_text("epoch", r.epoch);
  check_text("tide_system", r.tide_system);
  check_text("topography", r.topography);
  check_text("max_memory", r.max_memory);
  check_text("model_tide_system", r.model_tide_system);
  check_text("reference", r.reference);
}

// The options of the request, parsed and checked by the command line's own option
// definitions: a value they refuse is a UsageError with the command line's message.
Options parse_options(const ModelRequest& r) {
  check_texts(r);
  Options o;
  CLI::App options("quendrill.Model", "quendrill");
  add_model_options(options, o.model);
  add_reference_options(options, o.reference);
  std::vector<std::string> arguments = model_arguments(r);
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them from the back
  try {
    options.parse(arguments);
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  return o;
}

// The elements the options are checked against when the model is read: the geoid when a
// topography is given (it serves the geoid only), else the height anomaly; with --errors
// their errors, so that the coefficients' sigmas are kept (or their absence is told).
std::vector<Element> reading_elements(const ReferenceOptionValues& reference) {
  return {reference.topography.empty() ? Element::height_anomaly_ell : Element::geoid};
}

ModelDescription describe(const LoadedModel& m) {
  ModelDescription d;
  d.path = m.path;
  d.format = m.format_name;
  d.gzip = m.detected.gzip;
  d.name = m.model_name;
  d.tide_system = m.tide_system;
  d.normalization = m.norm;
  d.GM = m.GM;
  d.radius = m.radius;
  d.own_degree = m.max_degree;
  d.coefficients = m.coefficient_count;
  d.C20 = m.kept_degree >= 2 ? m.C[cnm_index(2, 0)] : std::numeric_limits<double>::quiet_NaN();
  d.time_variable_records = m.time_variable_records;
  d.notes = m.notes;
  d.degree_variances = degree_variances(m);
  return d;
}

// Walks arrays of one shape in C order.
class PointCursor {
 public:
  explicit PointCursor(const PointArrays& a)
      : a_(a), index_(a.shape.size(), 0), lat_(a.lat), lon_(a.lon), h_(a.h) {}

  Geodetic point() const {
    Geodetic g;
    std::memcpy(&g.lat_deg, lat_, sizeof(double));
    std::memcpy(&g.lon_deg, lon_, sizeof(double));
    std::memcpy(&g.h_m, h_, sizeof(double));
    return g;
  }

  void advance() {
    for (std::size_t d = index_.size(); d-- > 0;) {
      lat_ += a_.lat_strides[d];
      lon_ += a_.lon_strides[d];
      h_ += a_.h_strides[d];
      if (++index_[d] < a_.shape[d]) return;
      lat_ -= a_.lat_strides[d] * a_.shape[d];
      lon_ -= a_.lon_strides[d] * a_.shape[d];
      h_ -= a_.h_strides[d] * a_.shape[d];
      index_[d] = 0;
    }
  }

 private:
  const PointArrays& a_;
  std::vector<std::ptrdiff_t> index_;
  const char *lat_, *lon_, *h_;
};

// A point the command line computes: numbers everywhere, the latitude within +-90 degrees.
bool computable(const Geodetic& g) {
  return std::isfinite(g.lon_deg) && std::isfinite(g.h_m) && std::fabs(g.lat_deg) <= 90.0;
}

// Points are computed in chunks of about `chunk_seconds`, so that a checkpoint comes
// often enough to stop a long computation within a second. The results do not depend on
// the chunks: an engine carries its state from one call to the next.
constexpr double chunk_seconds = 0.2;
constexpr std::size_t min_chunk = 16;
constexpr std::size_t max_chunk = std::size_t{1} << 16;

// A first chunk of about the same work at every degree (a point with a latitude of its
// own costs O(N^2)).
std::size_t first_chunk(int N) {
  const double points = 4096.0 * 361 * 361 / ((N + 1.0) * (N + 1.0));
  return static_cast<std::size_t>(std::clamp(points, 64.0, 4096.0));
}

std::size_t next_chunk(std::size_t chunk, double seconds) {
  const double ideal = seconds > 0 ? static_cast<double>(chunk) * chunk_seconds / seconds
                                   : 2.0 * static_cast<double>(chunk);
  const double bounded = std::clamp(ideal, static_cast<double>(chunk) / 2, 2.0 * chunk);
  return std::clamp(static_cast<std::size_t>(bounded), min_chunk, max_chunk);
}

// Rows of a grid into arrays, one per element, row j (southernmost 0) at j * nx.
class ArraySink final : public GridSink {
 public:
  ArraySink(int nx, std::span<double* const> out) : nx_(nx), out_(out) {}
  void write_row(int j, std::span<const double> values) override {
    const std::size_t nx = static_cast<std::size_t>(nx_);
    for (std::size_t k = 0; k < out_.size(); ++k)
      std::memcpy(out_[k] + static_cast<std::size_t>(j) * nx, values.data() + k * nx,
                  nx * sizeof(double));
  }
  // Row j goes to its place in the arrays: any order (mirrored rows share their passes).
  bool any_row_order() const override { return true; }
  void finish() override {}

 private:
  int nx_;
  std::span<double* const> out_;
};

}  // namespace

std::size_t PointArrays::size() const {
  std::size_t n = 1;
  for (std::ptrdiff_t s : shape) n *= static_cast<std::size_t>(s);
  return n;
}

Model::Model(const ModelRequest& request) : errors_(request.errors) {
  const Options o = parse_options(request);
  LoadedModel loaded = load_model(o.model, /*quiet=*/true);
  description_ = describe(loaded);
  referenced_ =
      reference_model(std::move(loaded), o.model, o.reference, reading_elements(o.reference));
  // The GM and radius the coefficients refer to (a plain table states none).
  description_.GM = referenced_.scale.GM;
  description_.radius = referenced_.scale.radius;
}

std::vector<Element> Model::elements(const std::string& list) const {
  std::vector<Element> elements = parse_element_list(list);
  if (errors_) elements = with_error_elements(std::move(elements));
  if (referenced_.model.residual) check_residual_elements(elements);
  check_difference_elements(elements, referenced_.model.residual);
  for (const Element e : elements) {
    if ((element_info(e).needs & needs_topography) && !referenced_.topography) {
      throw UsageError(std::string(element_name(e)) +
                       " needs the heights of the topography: read the model with "
                       "topography=MODEL");
    }
    if (is_error_element(e) && referenced_.model.sigma_C.empty()) {
      throw UsageError(std::string(element_name(e)) +
                       " needs the standard deviations of the coefficients: read the model "
                       "with errors=True");
    }
  }
  return elements;
}

bool use_fast_engine(const ReducedModel& model, const std::string& path,
                     std::span<const Element> elements, EngineChoice engine) {
  const auto exact_misses = std::find_if_not(elements.begin(), elements.end(),
                                             [](Element e) { return exact_engine_computes(e); });
  if (engine == EngineChoice::exact) {
    if (model.max_degree > max_degree_exact) {
      throw UsageError("the exact engine sums to degree " + std::to_string(max_degree_exact) +
                       " at most; " + path + " asks for " + std::to_string(model.max_degree) +
                       " (use engine='fast' or max_degree=" + std::to_string(max_degree_exact) +
                       ")");
    }
    if (exact_misses != elements.end()) {
      throw UsageError("the exact engine computes the console program's nine elements, not " +
                       std::string(element_name(*exact_misses)) + " (use engine='fast')");
    }
    if (model.zero_degree) {
      throw UsageError("the exact engine adds no zero-degree term (use engine='fast')");
    }
    if (model.tide_direct) {
      throw UsageError("the exact engine adds no permanent tide (use engine='fast')");
    }
  }
  return engine == EngineChoice::fast || model.max_degree > max_degree_exact ||
         exact_misses != elements.end() || !exact_engine_serves(model);
}

void Model::compute(const PointArrays& points, std::span<double* const> out,
                    std::span<const Element> elements, EngineChoice engine, int threads,
                    const Checkpoint& checkpoint) const {
  const ReducedModel& model = referenced_.model;
  const bool fast = use_fast_engine(model, description_.path, elements, engine);
  const std::size_t total = points.size();
  if (total == 0) return;
  const std::unique_ptr<PointEngine> point_engine =
      fast ? make_fast_engine(model, elements, threads, referenced_.topography_model())
           : make_exact_engine(model, elements, threads);
  const std::size_t K = elements.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  PointCursor cursor(points);
  std::vector<Geodetic> batch;
  std::vector<std::size_t> where;  // flat index of each point of the batch
  std::vector<double> values;
  std::size_t chunk = first_chunk(model.max_degree);
  for (std::size_t done = 0; done < total;) {
    const std::size_t n = std::min(chunk, total - done);
    batch.clear();
    where.clear();
    for (std::size_t i = done; i < done + n; ++i, cursor.advance()) {
      const Geodetic g = cursor.point();
      if (computable(g)) {
        batch.push_back(g);
        where.push_back(i);
      } else {
        for (std::size_t k = 0; k < K; ++k) out[k][i] = nan;
      }
    }
    values.resize(batch.size() * K);
    const auto start = std::chrono::steady_clock::now();
    if (!batch.empty()) point_engine->compute(batch, values);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t p = 0; p < batch.size(); ++p)
      for (std::size_t k = 0; k < K; ++k) out[k][where[p]] = values[p * K + k];
    done += n;
    chunk = next_chunk(chunk, seconds);
    if (checkpoint) checkpoint();
  }
}

void check_point_memory(std::size_t points, std::size_t elements) {
  const double bytes = static_cast<double>(points) * static_cast<double>(elements) * 8;
  const double machine = physical_memory_bytes();
  if (bytes <= machine) return;
  char count[32];
  std::snprintf(count, sizeof count, "%.3g", static_cast<double>(points));
  throw UsageError("results at " + std::string(count) + " points (" + format_bytes(bytes) +
                   ") refused: more than the " + format_bytes(machine) +
                   " of memory of this machine");
}

void check_grid_height(double height, std::span<const Element> elements) {
  if (!(height >= -1e5 && height <= 1e8)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", height);
    throw UsageError("height: '" + std::string(text) +
                     "' is not a height in metres (-100000 ... 1e+08)");
  }
  if (const auto flat = on_ellipsoid_element(elements); flat && height != 0) {
    throw UsageError(std::string(element_name(*flat)) +
                     " lies on the ellipsoid, the same at every height: it needs height=0");
  }
}

void Model::check_grid_memory(const GridGeometry& grid, std::size_t elements, int threads) const {
  GridRequest request;
  request.row_elements = request.file_elements = static_cast<int>(elements);
  request.max_degree = referenced_.model.max_degree;
  request.threads = thread_count(threads);
  request.values_in_memory = true;
  const GridBudget machine{physical_memory_bytes(), std::numeric_limits<double>::infinity()};
  check_grid_cost(grid, grid_cost(grid, request), machine, "");
}

void Model::grid(const GridGeometry& grid, double height, std::span<double* const> out,
                 std::span<const Element> elements, int threads,
                 const Checkpoint& checkpoint) const {
  check_grid_height(height, elements);
  const std::unique_ptr<RowKernel> kernel =
      make_model_row_kernel(referenced_.model, height, elements, referenced_.topography_model());
  ArraySink sink(grid.nx(), out);
  GridSink* const sinks[] = {&sink};
  compute_grid(grid, *kernel, sinks, threads, [&](int) {
    if (checkpoint) checkpoint();
  });
}

}  // namespace quendrill::python
