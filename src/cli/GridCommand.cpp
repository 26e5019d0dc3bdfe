#include "cli/GridCommand.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/CommandLine.hpp"
#include "cli/ModelLoading.hpp"
#include "core/Elements.hpp"
#include "formats/ModelReader.hpp"
#include "grid/GridModelKernel.hpp"
#include "grid/GridPipeline.hpp"
#include "grid/MapWriter.hpp"
#include "grid/NetcdfGridWriter.hpp"
#include "grid/XyzGridWriter.hpp"

namespace quendrill {

namespace {

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// "nc" or "xyz" for the output file; throws UsageError.
std::string output_format(const GridOptions& o) {
  std::string f = o.format;
  if (f == "netcdf" || f == "nc4") f = "nc";
  if (!f.empty()) {
    if (f != "nc" && f != "xyz")
      throw UsageError("--format: '" + o.format + "' is not nc (netCDF) or xyz");
    if (f == "nc" && o.output == "-")
      throw UsageError("a netCDF grid needs a file name (-o NAME.nc)");
    return f;
  }
  if (o.output == "-") return "xyz";
  const std::string ext = lower_extension(o.output);
  if (ext == ".nc" || ext == ".nc4" || ext == ".grd") return "nc";
  if (ext == ".xyz" || ext == ".txt" || ext == ".dat") return "xyz";
  throw UsageError("cannot tell the format of '" + o.output +
                   "' from its name: use --format nc or --format xyz");
}

std::string describe_command(const GridOptions& o) {
  std::ostringstream s;
  s << "quendrill grid -m " << o.model << " -R" << o.region << " -I" << o.increment;
  s << " --height " << o.height;
  if (o.max_degree >= 0) s << " --max-degree " << o.max_degree;
  if (!o.elements.empty()) s << " --elements " << o.elements;
  if (o.pixel) s << " --pixel";
  if (!o.output.empty()) s << " -o " << o.output;
  return s.str();
}

}  // namespace

ReducedModel load_grid_model(const GridOptions& o) {
  const ModelOptionValues values{o.model, o.epoch, o.gm, o.radius};
  ModelReadOptions read_options = model_read_options(values);
  read_options.degree_limit = o.max_degree;
  const LoadedModel model = read_model(o.model, read_options);
  check_model_options(values, model);
  if (o.max_degree > model.max_degree) {
    throw UsageError("--max-degree " + std::to_string(o.max_degree) + " exceeds the degree " +
                     std::to_string(model.max_degree) + " of " + o.model);
  }
  return reduce_model(model, model.kept_degree);
}

int run_grid(const GridOptions& o, std::ostream& err) {
  const char* prefix = "quendrill grid: ";
  // The request: anything wrong here is a usage error, found before any work.
  std::vector<std::string> notes;
  std::unique_ptr<GridGeometry> grid;
  std::vector<Element> elements;
  std::optional<Element> map_element;
  std::string format;
  try {
    grid = std::make_unique<GridGeometry>(parse_region(o.region), parse_increment(o.increment),
                                          o.pixel, &notes);
    elements = parse_element_list(o.elements);
    if (!o.map_element.empty() && o.png.empty()) throw UsageError("--map-element needs --png");
    if (!o.png.empty()) {
      if (!o.map_element.empty()) {
        map_element = find_element(o.map_element);
      } else {
        const bool has_anomaly = std::find(elements.begin(), elements.end(),
                                           Element::gravity_anomaly_sa) != elements.end();
        map_element = has_anomaly ? Element::gravity_anomaly_sa : elements.front();
      }
    }
    if (!o.output.empty() || o.png.empty()) {
      GridOptions oo = o;
      if (oo.output.empty()) oo.output = "-";
      format = output_format(oo);
    }
    if (!(o.height >= -1e5 && o.height <= 1e8))
      throw UsageError("--height must lie within -100000..100000000 m");
    if (o.max_degree < -1) throw UsageError("--max-degree must not be negative");
    if (o.threads < 0) throw UsageError("--threads must not be negative");
    if (!o.epoch.empty() && !parse_date(o.epoch)) {
      throw UsageError("--epoch: '" + o.epoch + "' is not a date YYYY-MM-DD");
    }
  } catch (const UsageError& e) {
    err << prefix << e.what() << '\n';
    return 2;
  }
  for (const std::string& n : notes) err << prefix << n << '\n';

  try {
    const ReducedModel model = load_grid_model(o);
    // The rows hold the elements of the grid file and the map's.
    RowLayout layout{elements, grid->nx()};
    if (map_element && std::find(elements.begin(), elements.end(), *map_element) == elements.end())
      layout.elements.push_back(*map_element);
    const auto kernel = make_model_row_kernel(model, o.height, layout.elements);
    GridMetadata meta;
    meta.model = std::filesystem::path(o.model).filename().string();
    meta.max_degree = model.max_degree;
    meta.ellipsoid = model.ellipsoid;
    meta.height = o.height;
    meta.history = o.command_line.empty() ? describe_command(o) : o.command_line;

    std::vector<std::unique_ptr<GridSink>> owned;
    if (format == "nc") {
      owned.push_back(std::make_unique<NetcdfGridWriter>(o.output, *grid, elements, layout, meta));
    } else if (format == "xyz") {
      owned.push_back(std::make_unique<XyzGridWriter>(o.output.empty() ? "-" : o.output, *grid,
                                                      elements, layout));
    }
    if (map_element)
      owned.push_back(std::make_unique<MapWriter>(o.png, *grid, *map_element, layout, meta));
    std::vector<GridSink*> sinks;
    for (auto& s : owned) sinks.push_back(s.get());
    compute_grid(*grid, *kernel, sinks, o.threads);
  } catch (const std::bad_alloc&) {
    err << prefix << "out of memory\n";
    return 1;
  } catch (const UsageError& e) {
    err << prefix << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << prefix << e.what() << '\n';
    return 1;
  }
  return 0;
}

void register_grid_command(CLI::App& app) {
  auto options = std::make_shared<GridOptions>();
  CLI::App* cmd = app.add_subcommand(
      "grid", "evaluate a model on a regional or global grid (netCDF or xyz, and a map)");
  cmd->add_option("-m,--model", options->model,
                  "model file: native, ICGEM .gfc or a plain n m C S table, also gzipped")
      ->required();
  cmd->add_option("--epoch", options->epoch,
                  "evaluate time-variable terms of an ICGEM model at this date (YYYY-MM-DD)");
  cmd->add_option("--gm", options->gm, "GM of a plain table, m^3/s^2 (default: the ellipsoid's)");
  cmd->add_option("--radius", options->radius,
                  "reference radius of a plain table, m (default: the ellipsoid's)");
  cmd->add_option("-R,--region", options->region,
                  "W/E/S/N in degrees (-180..180 or 0..360; dd:mm:ss, hemisphere letters), "
                  "g = 0/360/-90/90, d = -180/180/-90/90")
      ->required();
  cmd->add_option("-I,--increment", options->increment,
                  "DLON[/DLAT], unit d (default), m (arc minutes) or s (arc seconds)")
      ->required();
  cmd->add_option("--height", options->height, "ellipsoidal height of the nodes, m (default 0)");
  cmd->add_option("-o,--output", options->output,
                  "grid file (.nc netCDF-4, .xyz text, - standard output); default: xyz on "
                  "standard output, or none when --png is given");
  cmd->add_option("--format", options->format, "nc or xyz (default: from the output's name)");
  cmd->add_option("--elements", options->elements,
                  "comma-separated elements (zeta anomaly disturbance xi eta Tzz Txx Tyy Tsum, "
                  "or 1..9); default all nine");
  cmd->add_option("--max-degree", options->max_degree,
                  "highest degree summed (default: the model's)");
  cmd->add_flag("--pixel", options->pixel, "pixel registration (default: gridline)");
  cmd->add_option("--png", options->png, "draw a map of one element into this PNG file");
  cmd->add_option("--map-element", options->map_element,
                  "element of the map (default: anomaly, or the first of --elements)");
  cmd->add_option("--threads", options->threads, "worker threads (default 0: all cores)");
  set_command_usage(*cmd,
                    "quendrill grid -m MODEL -R W/E/S/N -I DLON[/DLAT] [--height H] [-o OUT.nc] "
                    "[--elements LIST] [--max-degree N] [--pixel] [--png MAP.png "
                    "[--map-element NAME]]");
  cmd->footer(
      "Examples:\n"
      "  quendrill grid -m egm96.gfc -Rg -I15m -o egm96.nc --png anomaly.png\n"
      "  quendrill grid -m EIGEN-6C4.gfc.gz -R5/16/45/56 -I2m --height 1000 \\\n"
      "      --elements zeta,xi,eta -o alps.nc --png zeta.png --map-element zeta");
  cmd->callback([options] {
    const int status = run_grid(*options, std::cerr);
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

}  // namespace quendrill
