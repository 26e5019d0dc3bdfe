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
#include "cli/ModelOptions.hpp"
#include "core/Elements.hpp"
#include "engine/ThreadPool.hpp"
#include "grid/GridBudget.hpp"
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
  s << "quendrill grid -m " << o.model.model << " -R" << o.region << " -I" << o.increment;
  s << " --height " << o.height;
  if (o.model.max_degree >= 0) s << " --max-degree " << o.model.max_degree;
  if (!o.elements.empty()) s << " --elements " << o.elements;
  if (o.pixel) s << " --pixel";
  if (o.float32) s << " --float32";
  if (o.deflate) s << " --deflate";
  if (!o.output.empty()) s << " -o " << o.output;
  return s.str();
}

}  // namespace

void run_grid(const GridOptions& o) {
  // The request: anything wrong here is a usage error, found before any work.
  std::vector<std::string> notes;
  const GridGeometry grid(parse_region(o.region), parse_increment(o.increment), o.pixel, &notes);
  std::vector<Element> elements = parse_element_list(o.elements);
  std::optional<Element> map_element;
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
  std::string format;
  if (!o.output.empty() || o.png.empty()) {
    GridOptions oo = o;
    if (oo.output.empty()) oo.output = "-";
    format = output_format(oo);
  }
  if (!(o.height >= -1e5 && o.height <= 1e8))
    throw UsageError("--height must lie within -100000..100000000 m");
  if ((o.float32 || o.deflate) && format != "nc")
    throw UsageError("--float32 and --deflate apply to netCDF grids only");
  // Outputs never overwrite the model, nor each other.
  const std::string grid_file = format.empty() || o.output.empty() ? std::string() : o.output;
  refuse_output_over_inputs({"-o", grid_file},
                            {{"-m", o.model.model}, {"--topography", o.reference.topography}});
  refuse_output_over_inputs({"--png", o.png},
                            {{"-m", o.model.model}, {"--topography", o.reference.topography}});
  if (!grid_file.empty() && (grid_file == o.png || same_file(grid_file, o.png)))
    throw UsageError("-o " + grid_file + " and --png " + o.png + " name the same file");
  // What the grid costs, before anything is allocated: first without the model's degree
  // (a lower bound, before a long read), then with it.
  RowLayout layout{elements, grid.nx()};
  if (map_element && std::find(elements.begin(), elements.end(), *map_element) == elements.end())
    layout.elements.push_back(*map_element);
  if ((needs_of(layout.elements) & on_ellipsoid) && o.height != 0)
    throw UsageError("the geoid lies on the ellipsoid: it needs --height 0");
  GridRequest request;
  request.row_elements = static_cast<int>(layout.elements.size());
  request.file_elements = static_cast<int>(elements.size());
  request.file = format == "nc"    ? GridRequest::File::netcdf
                 : format == "xyz" ? GridRequest::File::xyz
                                   : GridRequest::File::none;
  request.float32 = o.float32;
  request.deflate = o.deflate;
  request.threads = thread_count(o.threads);
  request.max_degree = std::max(0, o.model.max_degree);
  const GridBudget budget{physical_memory_bytes(), free_disk_bytes(grid_file)};
  check_grid_cost(grid, grid_cost(grid, request), budget, grid_file);
  for (const std::string& n : notes) say(n);

  {
    const ReferencedModel referenced = load_referenced_model(o.model, o.reference, elements, false);
    const ReducedModel& model = referenced.model;
    elements = referenced.elements;  // with their errors (--errors)
    // The rows hold the elements of the grid file and the map's.
    layout.elements = elements;
    if (map_element && std::find(elements.begin(), elements.end(), *map_element) == elements.end())
      layout.elements.push_back(*map_element);
    request.row_elements = static_cast<int>(layout.elements.size());
    request.file_elements = static_cast<int>(elements.size());
    request.max_degree = model.max_degree;
    check_grid_cost(grid, grid_cost(grid, request), budget, grid_file);
    const auto kernel =
        make_model_row_kernel(model, o.height, layout.elements, referenced.topography_model());
    GridMetadata meta;
    meta.model = std::filesystem::path(o.model.model).filename().string();
    meta.model_name = referenced.model_name;
    meta.epoch = o.model.epoch;
    meta.max_degree = model.max_degree;
    meta.ellipsoid = model.ellipsoid;
    meta.height = o.height;
    meta.history = invoked_command().empty() ? describe_command(o) : invoked_command();
    for (const auto& [key, text] : referenced.description) {
      if (key == "tide_system") {
        meta.tide_system = text;
      } else {
        meta.reference.emplace_back(key, text);
      }
    }

    std::vector<std::unique_ptr<GridSink>> owned;
    if (format == "nc") {
      owned.push_back(std::make_unique<NetcdfGridWriter>(o.output, grid, elements, layout, meta,
                                                         NetcdfStorage{o.float32, o.deflate}));
    } else if (format == "xyz") {
      owned.push_back(std::make_unique<XyzGridWriter>(o.output.empty() ? "-" : o.output, grid,
                                                      elements, layout,
                                                      comment_lines(referenced.description)));
    }
    if (map_element)
      owned.push_back(std::make_unique<MapWriter>(o.png, grid, *map_element, layout, meta));
    std::vector<GridSink*> sinks;
    for (auto& s : owned) sinks.push_back(s.get());
    compute_grid(grid, *kernel, sinks, o.threads);
  }
}

void register_grid_command(CLI::App& app) {
  auto options = std::make_shared<GridOptions>();
  CLI::App* cmd = app.add_subcommand(
      "grid", "evaluate a model on a regional or global grid (netCDF or xyz, and a map)");
  add_model_options(*cmd, options->model);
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
                  "comma-separated element names (quendrill elements lists them); default: "
                  "the nine of the console program");
  cmd->add_flag("--pixel", options->pixel, "pixel registration (default: gridline)");
  cmd->add_option("--png", options->png, "draw a map of one element into this PNG file");
  cmd->add_option("--map-element", options->map_element,
                  "element of the map (default: anomaly, or the first of --elements)");
  add_threads_option(*cmd, options->threads);
  add_reference_options(*cmd, options->reference);
  cmd->add_flag("--float32", options->float32,
                "netCDF values as 32-bit floats (7 digits, half the size; what GMT holds)");
  cmd->add_flag("--deflate", options->deflate,
                "compress the netCDF variables (deflate level 3 after byte shuffling)");
  set_command_usage(*cmd,
                    "quendrill grid -m MODEL -R W/E/S/N -I DLON[/DLAT] [--height H] [-o OUT.nc] "
                    "[--elements LIST] [--max-degree N] [--pixel] [--png MAP.png "
                    "[--map-element NAME]] [--float32] [--deflate]");
  cmd->footer(
      "Examples:\n"
      "  quendrill grid -m egm96.gfc -Rg -I15m -o egm96.nc --png anomaly.png\n"
      "  quendrill grid -m EIGEN-6C4.gfc.gz -R5/16/45/56 -I2m --height 1000 \\\n"
      "      --elements height_anomaly_ell,xi,eta -o alps.nc --png zeta.png \\\n"
      "      --map-element height_anomaly_ell");
  cmd->callback([options, cmd] { run_command(*cmd, [&] { run_grid(*options); }); });
}

}  // namespace quendrill
