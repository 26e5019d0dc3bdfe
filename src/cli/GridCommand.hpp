// The grid command: a model evaluated on a regional or global grid of one height, written
// as a netCDF-4 (CF/COARDS) or xyz file and optionally drawn as a map.
//   quendrill grid -m MODEL -R W/E/S/N -I DLON[/DLAT] [--height H] [-o OUT] [--format F]
//                  [--elements LIST] [--max-degree N] [--pixel] [--png MAP.png
//                  [--map-element NAME]] [--threads T]
#pragma once

#include <iosfwd>
#include <string>

#include "engine/PointEngine.hpp"

namespace CLI {
class App;
}

namespace quendrill {

struct GridOptions {
  std::string model;         // model file in any format the program reads (also .gz)
  std::string epoch;         // YYYY-MM-DD for time-variable terms; "" = static values
  double gm = 0;             // GM of a plain n m C S table (m^3/s^2); 0 = the ellipsoid's
  double radius = 0;         // radius of a plain table (m); 0 = the ellipsoid's
  std::string region;        // -R
  std::string increment;     // -I
  double height = 0;         // ellipsoidal height of every node (m)
  std::string output;        // grid file; "" = none with a map, else xyz to standard output
  std::string format;        // "nc" or "xyz"; "" = from the output's name
  std::string elements;      // comma-separated names or numbers; "" = all nine
  int max_degree = -1;       // -1 = the model's degree
  bool pixel = false;        // pixel registration (gridline by default)
  std::string png;           // map picture; "" = none
  std::string map_element;   // "" = the gravity anomaly, or the first element listed
  int threads = 0;           // 0 = all cores
  std::string command_line;  // recorded in the grid file's history
};

// The model of the options (native, ICGEM or plain table, gzip or not) reduced by the
// normal field of the program's ellipsoid, up to max_degree (-1: the model's own degree).
// Throws InputError naming the file (and line) when it cannot be read, UsageError for
// options that do not fit the model.
ReducedModel load_grid_model(const GridOptions& options);

// Runs the command; messages go to `err`. Returns 0 on success, 1 when a file cannot be
// read or written (nothing half-written is left), 2 for a usage error.
int run_grid(const GridOptions& options, std::ostream& err);

// Adds the `grid` subcommand to a CLI11 application. Its callback runs run_grid with the
// messages on standard error and throws CLI::RuntimeError(status) for a non-zero status.
void register_grid_command(CLI::App& app);

}  // namespace quendrill
