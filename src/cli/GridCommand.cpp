#include "cli/GridCommand.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/CommandLine.hpp"
#include "cli/CommandRuntime.hpp"
#include "cli/ModelLookup.hpp"
#include "cli/ModelOptions.hpp"
#include "cli/Progress.hpp"
#include "cli/Suggest.hpp"
#include "core/Elements.hpp"
#include "core/Version.hpp"
#include "engine/ThreadPool.hpp"
#include "formats/ColumnPointReader.hpp"
#include "formats/TextFields.hpp"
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

// A map is drawn in the format its name ends in, which must be its option's: --png MAP.png,
// --pdf MAP.pdf (in any case); throws UsageError.
void check_map_suffix(std::string_view option, const MapOutput& map) {
  const std::string ext = lower_extension(map.path);
  if (ext == (map.format == MapFormat::png ? ".png" : ".pdf")) return;
  const std::string head = std::string(option) + " " + map.path + ": ";
  if (ext == ".png" || ext == ".pdf")
    throw UsageError(head + "the file name ends in " + ext + "; use --" + ext.substr(1) + " " +
                     map.path);
  throw UsageError(head +
                   (ext.empty() ? std::string("the file name has no suffix")
                                : "quendrill writes no " + ext + " maps") +
                   "; a map is .png (--png) or .pdf (--pdf)");
}

std::string describe_command(const GridOptions& o) {
  std::ostringstream s;
  s << "quendrill grid -m " << o.model.model << " -R" << o.region;
  if (!o.increment.empty()) s << " -I" << o.increment;
  s << " --height " << o.height;
  if (o.model.max_degree >= 0) s << " --max-degree " << o.model.max_degree;
  if (!o.elements.empty()) s << " --elements " << o.elements;
  if (o.pixel) s << " -r";
  if (o.no_header) s << " --no-header";
  if (o.float32) s << " --float32";
  if (o.deflate) s << " --deflate";
  if (!o.output.empty()) s << " -G " << o.output;
  return s.str();
}

// Every name and alias of the elements, for hints.
std::vector<std::string> element_spellings() {
  std::vector<std::string> names;
  for (const ElementInfo& e : element_table()) {
    names.emplace_back(e.name);
    std::string_view aliases = e.aliases;
    while (!aliases.empty()) {
      const std::size_t comma = aliases.find(',');
      names.emplace_back(aliases.substr(0, comma));
      if (comma == std::string_view::npos) break;
      aliases.remove_prefix(comma + 1);
    }
  }
  return names;
}

// find_element and parse_element_list, with the nearest known name in the message.
template <class Parse>
auto with_element_hint(std::string_view list, Parse&& parse) {
  try {
    return parse(list);
  } catch (const UsageError& e) {
    while (true) {
      const std::size_t comma = list.find(',');
      const std::string_view name = list.substr(0, comma);
      try {
        find_element(name);
      } catch (const UsageError&) {
        const std::string hint = did_you_mean(name, element_spellings());
        if (!hint.empty())
          throw UsageError("unknown element '" + std::string(name) + "'" + hint +
                           "; quendrill elements lists them");
        throw;
      }
      if (comma == std::string_view::npos) throw;
      list.remove_prefix(comma + 1);
    }
  }
}

// "A/B": the ends of the colour scale.
std::pair<double, double> parse_range(const std::string& text) {
  const std::size_t slash = text.find('/', 1);
  double a = 0, b = 0;
  if (slash == std::string::npos || !parse_real(text.substr(0, slash), a) ||
      !parse_real(text.substr(slash + 1), b) || !std::isfinite(a) || !std::isfinite(b))
    throw UsageError("--range: expected LOW/HIGH, e.g. -50/50, got '" + text + "'");
  if (!(a < b)) throw UsageError("--range: the low end must be below the high end");
  return {a, b};
}

// "16", "16c", "6i": centimetres.
double parse_width(const std::string& text) {
  std::string number = text;
  double unit = 1;
  if (!number.empty() && (number.back() == 'c' || number.back() == 'i')) {
    unit = number.back() == 'i' ? 2.54 : 1;
    number.pop_back();
  }
  double w = 0;
  if (!parse_real(number, w) || !(w * unit >= 2 && w * unit <= 100))
    throw UsageError(
        "--width: expected the map's width in cm (2 ... 100), or with i for inches, "
        "got '" +
        text + "'");
  return w * unit;
}

}  // namespace

void run_grid(const GridOptions& o) {
  const auto start = std::chrono::steady_clock::now();
  // The request: anything wrong here is a usage error, found before any work.
  if (o.output_given && o.output.empty())
    throw UsageError("-G/-o: the file name is empty (- writes standard output)");
  std::vector<std::string> notes;
  // -R: a region or an existing grid, whose spacing and registration -I and -r may change.
  const RegionOption region = parse_region_option(o.region);
  GridFileLayout layout_of_region{region.region, {}, false};
  if (!region.grid_file.empty()) layout_of_region = read_netcdf_grid_layout(region.grid_file);
  if (o.increment.empty() && region.grid_file.empty())
    throw UsageError("-I/--increment is required");
  const GridGeometry grid(
      layout_of_region.region,
      o.increment.empty() ? layout_of_region.increment : parse_increment(o.increment),
      o.pixel || layout_of_region.pixel, &notes);
  std::vector<Element> elements =
      with_element_hint(o.elements, [](std::string_view l) { return parse_element_list(l); });
  std::vector<MapOutput> maps;
  if (!o.png.empty()) maps.push_back({o.png, MapFormat::png});
  if (!o.pdf.empty()) maps.push_back({o.pdf, MapFormat::pdf});
  std::optional<Element> map_element;
  if (maps.empty()) {
    for (const auto& [given, option] : {std::pair{!o.map_element.empty(), "--map-element"},
                                        {o.projection != "auto", "--projection"},
                                        {!o.range.empty(), "--range"},
                                        {!o.cmap.empty(), "--cmap"},
                                        {o.title_given, "--title"},
                                        {!o.width.empty(), "--width"}})
      if (given) throw UsageError(std::string(option) + " needs a map: --png or --pdf");
  } else if (!o.map_element.empty()) {
    map_element =
        with_element_hint(o.map_element, [](std::string_view n) { return find_element(n); });
  } else {
    const bool has_anomaly =
        std::find(elements.begin(), elements.end(), Element::gravity_anomaly_sa) != elements.end();
    map_element = has_anomaly ? Element::gravity_anomaly_sa : elements.front();
  }
  MapStyle style;
  if (map_element) {
    const std::optional<MapProjection> projection = parse_map_projection(o.projection);
    if (!projection)
      throw UsageError("--projection: unknown projection '" + o.projection + "'" +
                       did_you_mean(o.projection, map_projection_names()) +
                       " (auto, cylindrical, "
                       "mercator, robinson, mollweide)");
    style.projection = *projection;
    if (!o.range.empty()) style.range = parse_range(o.range);
    style.cmap = o.cmap;
    if (!o.width.empty()) style.width_cm = parse_width(o.width);
  }
  std::string format;
  if (!o.output.empty() || maps.empty()) {
    GridOptions oo = o;
    if (oo.output.empty()) oo.output = "-";
    format = output_format(oo);
  }
  if (!(o.height >= min_height_m && o.height <= max_height_m))
    throw UsageError("--height must lie within -100000 ... 100000000 m");
  if (o.no_header && format != "xyz") throw UsageError("--no-header applies to xyz grids only");
  // Plain xyz is lon lat z: one element, lines as short as GDAL's XYZ driver reads them.
  if (o.no_header && (elements.size() != 1 || o.reference.errors))
    throw UsageError(
        "--no-header writes plain xyz, lon lat and one value: name one element with --elements "
        "(and no --errors)");
  if ((o.float32 || o.deflate) && format != "nc")
    throw UsageError("--float32 and --deflate apply to netCDF grids only");
  command_runtime().check_grid_outputs(format, map_element.has_value(), o.deflate);
  // Outputs never overwrite the model, nor each other; the model is looked up first, by its
  // name too.
  ModelOptionValues model_values = o.model;
  model_values.model = find_model_file(o.model.model, quiet());
  const std::string grid_file = format.empty() || o.output.empty() ? std::string() : o.output;
  refuse_output_over_inputs({"-o", grid_file}, {{"-m", model_values.model},
                                                {"--topography", o.reference.topography},
                                                {"-R", region.grid_file}});
  for (const MapOutput& map : maps) {
    const std::string_view option = map.format == MapFormat::png ? "--png" : "--pdf";
    refuse_output_over_inputs(
        {option, map.path}, {{"-m", model_values.model}, {"--topography", o.reference.topography}});
    if (!grid_file.empty() && (grid_file == map.path || same_file(grid_file, map.path)))
      throw UsageError("-o " + grid_file + " and " + std::string(option) + " " + map.path +
                       " name the same file");
    check_map_suffix(option, map);
  }
  // What the grid costs, before anything is allocated: first without the model's degree
  // (a lower bound, before a long read), then with it.
  // The rows hold the elements of the grid file and the map's.
  RowLayout layout{elements, grid.nx()};
  if (map_element && std::find(elements.begin(), elements.end(), *map_element) == elements.end())
    layout.elements.push_back(*map_element);
  if (const auto flat = on_ellipsoid_element(layout.elements); flat && o.height != 0) {
    throw UsageError(std::string(element_name(*flat)) +
                     " lies on the ellipsoid, the same at every height: it needs --height 0");
  }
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
  for (const std::string& n : notes) note(n);

  {
    const ReferencedModel referenced =
        load_referenced_model(model_values, o.reference, elements, quiet());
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
    meta.model = std::filesystem::path(model_values.model).filename().string();
    meta.model_name = referenced.model_name;
    // The model's own name (ICGEM modelname, else the file's), for the map's title.
    const std::string model_name =
        referenced.model_name.empty() ? meta.model : referenced.model_name;
    meta.epoch = o.model.epoch;
    meta.max_degree = model.max_degree;
    meta.ellipsoid = model.ellipsoid;
    meta.height = o.height;
    // As NCO records its commands ("time: command"), with the program's version for the time.
    meta.history = std::string(version_text()) + ": " +
                   (invoked_command().empty() ? describe_command(o) : invoked_command());
    for (const auto& [key, text] : referenced.description) {
      if (key == "tide_system") {
        meta.tide_system = text;
      } else if (key != "epoch") {  // the netCDF's epoch attribute says it
        meta.reference.emplace_back(key, text);
      }
    }
    if (map_element) {
      std::tie(style.title, style.subtitle) = map_titles(model_name, *map_element, meta);
      if (o.title_given) {
        style.title = o.title;
        style.subtitle.clear();
      }
    }
    detail("grid of " + std::to_string(grid.nx()) + " x " + std::to_string(grid.ny()) +
           " nodes, degree " + std::to_string(model.max_degree));

    std::vector<std::unique_ptr<GridSink>> owned;
    if (format == "nc") {
      owned.push_back(std::make_unique<NetcdfGridWriter>(o.output, grid, elements, layout, meta,
                                                         NetcdfStorage{o.float32, o.deflate},
                                                         command_runtime().netcdf_sharing()));
    } else if (format == "xyz") {
      // The model, the registration, then the reference system, as the CSV points have them.
      std::string model_line = "# model: " + meta.model;
      if (!meta.model_name.empty() && meta.model_name != meta.model)
        model_line += " (" + meta.model_name + ")";
      model_line += ", degree " + std::to_string(model.max_degree) + "\n";
      owned.push_back(std::make_unique<XyzGridWriter>(
          o.output.empty() ? "-" : o.output, grid, elements, layout,
          model_line + registration_comment(grid) + comment_lines(referenced.description),
          o.no_header));
    }
    if (map_element)
      owned.push_back(std::make_unique<MapWriter>(maps, grid, *map_element, layout, style));
    std::vector<GridSink*> sinks;
    for (auto& s : owned) sinks.push_back(s.get());
    ProgressBar bar(!quiet() && ::isatty(STDERR_FILENO) == 1, "nodes");
    const auto nx = static_cast<std::size_t>(grid.nx());
    try {
      command_runtime().compute_grid(grid, *kernel, sinks, o.threads, [&](int rows) {
        bar.update(nx * static_cast<std::size_t>(rows), static_cast<std::uint64_t>(rows),
                   static_cast<std::uint64_t>(grid.ny()));
        if (rows == grid.ny()) {
          bar.clear();
          if (map_element) detail("drawing the map with GMT");
        }
      });
    } catch (...) {
      bar.clear();
      throw;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char line[160];
  std::snprintf(line, sizeof line, "%d x %d nodes computed%s, %.2f s", grid.nx(), grid.ny(),
                maps.empty() ? "" : " and drawn", seconds);
  note(line);
}

void register_grid_command(CLI::App& app) {
  auto options = std::make_shared<GridOptions>();
  CLI::App* cmd = app.add_subcommand(
      "grid", "evaluate a model on a regional or global grid (netCDF or xyz, and a map)");
  add_model_options(*cmd, options->model);
  cmd->add_option("-R,--region", options->region,
                  "W/E/S/N in degrees (-180..180 or 0..360; dd:mm:ss, 10d30'W, hemisphere "
                  "letters; east below west crosses the dateline, 170/-170), g = "
                  "0/360/-90/90, d = -180/180/-90/90, or a netCDF grid (FILE.nc) whose region, "
                  "spacing and registration are taken; W/S/E/N+r: by the lower-left and "
                  "upper-right corners, as in GMT")
      ->required();
  cmd->add_option("-I,--increment", options->increment,
                  "DLON[/DLAT], unit d (default), m (arc minutes) or s (arc seconds); needed "
                  "unless -R names a grid");
  check_real_number(*cmd->add_option("--height", options->height,
                                     "ellipsoidal height of the nodes, m (default 0)"),
                    min_height_m, max_height_m, "a height in metres");
  cmd->add_option("-G,-o,--output", options->output,
                  "grid file (.nc netCDF-4, .xyz text, - standard output); default: xyz on "
                  "standard output, or none when a map is drawn");
  cmd->add_option("--format", options->format, "nc or xyz (default: from the output's name)");
  cmd->add_option("--elements", options->elements,
                  "comma-separated element names (quendrill elements lists them); default: "
                  "the nine of the console program");
  cmd->add_flag("-r,--pixel", options->pixel, "pixel registration (default: gridline)");
  cmd->add_flag("--no-header", options->no_header,
                "plain xyz without comment lines: lon lat and the one element of --elements, as "
                "GDAL's XYZ driver reads them");
  cmd->add_option("--png", options->png, "draw a map of one element into this PNG file");
  cmd->add_option("--pdf", options->pdf, "draw the map into this PDF file (also with --png)");
  cmd->add_option("--map-element", options->map_element,
                  "element of the map (default: anomaly, or the first of --elements)");
  cmd->add_option("--projection", options->projection,
                  "auto (default: cylindrical for regions, robinson for 180 degrees of longitude "
                  "or more), cylindrical, mercator, robinson, mollweide");
  cmd->add_option("--range", options->range,
                  "LOW/HIGH: the ends of the colour scale (default: 2nd and 98th percentile, "
                  "symmetric for signed elements)");
  cmd->add_option("--cmap", options->cmap,
                  "GMT colour map (default: polar for signed elements, turbo for the height "
                  "anomaly; viridis, vik, roma, batlow, haxby, ...)");
  cmd->add_option("--title", options->title,
                  "the map's title instead of model, element, degree, height and ellipsoid "
                  "('' for none)");
  cmd->add_option("--width", options->width, "width of the map in cm (default 16; 6i: inches)");
  add_threads_option(*cmd, options->threads);
  add_reference_options(*cmd, options->reference);
  cmd->add_flag("--float32", options->float32,
                "netCDF values as 32-bit floats (7 digits, half the size; what GMT holds)");
  cmd->add_flag("--deflate", options->deflate,
                "compress the netCDF variables (deflate level 3 after byte shuffling)");
  add_verbosity_flags(*cmd);
  set_command_usage(
      *cmd,
      "quendrill grid [-m MODEL] -R W/E/S/N|GRID.nc [-I DLON[/DLAT]] [--height H] "
      "[-G OUT.nc] [--elements LIST] [--max-degree N] [-r] [--no-header] [--png MAP.png] "
      "[--pdf MAP.pdf] [--map-element NAME] [--projection P] [--range A/B] "
      "[--cmap CPT] [--title TEXT] [--width CM] [--float32] [--deflate] [-q|-V]");
  cmd->footer(
      "Examples:\n"
      "  quendrill grid -Rg -I15m -G egm96.nc --png anomaly.png      (EGM96)\n"
      "  quendrill grid -m EIGEN-6C4.gfc.gz -R5/16/45/56 -I2m --height 1000 \\\n"
      "      --elements height_anomaly_ell,xi,eta -G alps.nc --pdf zeta.pdf \\\n"
      "      --map-element height_anomaly_ell --range 40/55 --cmap viridis");
  cmd->callback([options, cmd] {
    run_command(*cmd, [&] {
      GridOptions o = *options;
      o.output_given = cmd->get_option("--output")->count() > 0;
      o.title_given = cmd->get_option("--title")->count() > 0;
      check_file_name(*cmd, "--png", o.png, false);
      check_file_name(*cmd, "--pdf", o.pdf, false);
      run_grid(o);
    });
  });
}

}  // namespace quendrill
