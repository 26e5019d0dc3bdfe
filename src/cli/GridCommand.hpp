// The grid command: a model evaluated on a regional or global grid of one height, written
// as a netCDF-4 (CF/COARDS) or xyz file and optionally drawn as a map (PNG, PDF) with GMT.
//   quendrill grid [-m MODEL] -R W/E/S/N[+r]|GRID.nc [-I DLON[/DLAT]] [--height H] [-G|-o OUT]
//                  [--format F] [--elements LIST] [--max-degree N] [-r] [--no-header]
//                  [--png MAP.png] [--pdf MAP.pdf]
//                  [--map-element NAME] [--projection P] [--range A/B] [--cmap CPT]
//                  [--title TEXT] [--width CM] [--threads T] [--float32]
//                  [--deflate] [-q|-V]
#pragma once

#include <string>

#include "cli/ModelOptions.hpp"
#include "cli/ReferenceOptions.hpp"

namespace quendrill {

struct GridOptions {
  ModelOptionValues model;
  std::string region;         // -R
  std::string increment;      // -I
  double height = 0;          // ellipsoidal height of every node (m)
  std::string output;         // grid file; "" = none with a map, else xyz to standard output
  bool output_given = false;  // -o/-G was given (an empty name is then an error)
  std::string format;         // "nc" or "xyz"; "" = from the output's name
  std::string elements;       // comma-separated names; "" = the console program's nine
  bool pixel = false;         // pixel registration (gridline by default)
  bool no_header = false;     // xyz without comment lines
  std::string png, pdf;       // map pictures; "" = none
  std::string map_element;    // "" = the gravity anomaly, or the first element listed
  std::string projection = "auto";
  std::string range;  // "A/B"; "" = robust limits
  std::string cmap;   // GMT colour map; "" = by the element
  std::string title;  // replaces the title lines; "" = from the model
  bool title_given = false;
  std::string width;                // of the map: cm, or with unit c or i; "" = 16 cm
  int threads = 0;                  // 0 = all cores
  bool float32 = false;             // netCDF values as 32-bit floats
  bool deflate = false;             // netCDF variables compressed (deflate level 3, shuffle)
  ReferenceOptionValues reference;  // ellipsoid, zero degree, tide system, ...
};

// Runs the command. Throws UsageError for a request that cannot be met (found before any
// work), InputError for a model that cannot be read, OutputError for a file that cannot be
// written; nothing half-written is left then.
void run_grid(const GridOptions& options);

}  // namespace quendrill
