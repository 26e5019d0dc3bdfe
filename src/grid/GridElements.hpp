// The nine gravity field elements as grid variables: the names a user selects them by, the
// long names and units written to grid files and maps, and how a map colours them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quendrill {

struct GridElement {
  int gvm = 0;                  // index in GvmVector, 1..9
  std::string_view name;        // variable name and selector
  std::string_view long_name;   // CF long_name
  std::string_view units;       // CF units (UDUNITS syntax)
  std::string_view unit_label;  // unit as printed on a map's colour bar
  bool diverging = true;        // signed quantity, coloured symmetrically about zero
};

// clang-format off
inline constexpr std::array<GridElement, 9> grid_elements{{
  {1, "zeta",        "height anomaly",                                 "m",        "m",       false},
  {2, "anomaly",     "gravity anomaly (spherical approximation)",      "mGal",     "mGal",    true},
  {3, "disturbance", "gravity disturbance",                            "mGal",     "mGal",    true},
  {4, "xi",          "north-south deflection of the vertical",         "arcsec",   "arcsec",  true},
  {5, "eta",         "east-west deflection of the vertical",           "arcsec",   "arcsec",  true},
  {6, "Tzz",         "radial disturbing gravity gradient",             "1e-9 s-2", "E",       true},
  {7, "Txx",         "north-north disturbing gravity gradient",        "1e-9 s-2", "E",       true},
  {8, "Tyy",         "east-east disturbing gravity gradient",          "1e-9 s-2", "E",       true},
  {9, "Tsum",        "sum of the diagonal disturbing gravity gradients", "1e-9 s-2", "E",     true},
}};
// clang-format on

// The element named `name` (a name above or its number 1..9); throws GridUsageError.
const GridElement& find_grid_element(std::string_view name);
// A comma-separated list of element names or numbers, in the order given, each once;
// "all" or an empty list gives all nine. Throws GridUsageError.
std::vector<const GridElement*> parse_grid_elements(std::string_view list);

}  // namespace quendrill
