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
  std::string model;         // model coefficient file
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

// A native model file (header line, then n m C S records) reduced by the normal field of
// the program's ellipsoid, up to max_degree (-1: the model's own degree, the degree of its
// last record). Throws std::runtime_error with a message naming the file when it cannot
// be read or is not a model coefficient file.
ReducedModel load_grid_model(const std::string& path, int max_degree);

// Runs the command; messages go to `err`. Returns 0 on success, 1 when a file cannot be
// read or written (nothing half-written is left), 2 for a usage error.
int run_grid(const GridOptions& options, std::ostream& err);

// Adds the `grid` subcommand to a CLI11 application. Its callback runs run_grid with the
// messages on standard error and throws CLI::RuntimeError(status) for a non-zero status.
void register_grid_command(CLI::App& app);

}  // namespace quendrill
