// The gravity field elements quendrill computes: one table, one row per element, read by
// every output (CSV and text columns, grid variables, maps, --elements, the README table).
// Names are those of the ICGEM calculation service where it has one (Barthelmes 2013,
// "Definition of functionals of the geopotential and their calculation from spherical
// harmonic models", GFZ STR 09/02).
//
// Adding an element: a value in `Element`, one row in the table of Elements.cpp and its
// formula there, in terms of FieldAtPoint.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Constants.hpp"

namespace quendrill {

// In the order of the console program's output: the first nine are its nine elements.
enum class Element : int {
  height_anomaly_ell,
  gravity_anomaly_sa,
  gravity_disturbance_sa,
  xi,
  eta,
  T_zz,
  T_xx,
  T_yy,
  laplace_sum,
};

// A unit of the outputs and its factor from SI units.
struct Unit {
  std::string_view symbol;  // as written in CSV headers and map legends: "mGal"
  std::string_view cf;      // as written in netCDF units attributes (UDUNITS): "1e-9 s-2"
  double per_si;            // value in this unit of 1 SI unit
};

inline constexpr double arcsec_per_degree = 3600;

namespace units {
inline constexpr Unit metre{"m", "m", 1};
inline constexpr Unit milligal{"mGal", "mGal", 100000};  // 1 mGal = 1e-5 m/s^2
inline constexpr Unit arcsecond{"arcsec", "arcsec", arcsec_per_degree / RAD};  // per radian
inline constexpr Unit eotvos{"E", "1e-9 s-2", 1000000000};                     // 1 E = 1e-9 s^-2
}  // namespace units

// What an element's formula reads at one point: the series of the disturbing potential T
// at the point's longitude, as summed by the row builder (FourierRow.hpp), with the factors
// that turn them into derivatives, and the point's normal gravity. With r the geocentric
// radius, theta the geocentric colatitude and u = sin(theta):
//   T = (GM/r) T0                dT/dr = -(GM/r^2) radial1     d2T/dr2 = (GM/r^3) radial2
//   dT/dtheta = (GM/r) theta1    d2T/dtheta2 = (GM/r) theta2
//   (1/u) dT/dlambda = (GM/r) east1
//   (1/u^2) d2T/dlambda2 + (t/u) dT/dtheta = (GM/r) east2
// At a pole (pole = true) east1 and east2 hold their limits along the meridian of the
// point's longitude.
struct FieldAtPoint {
  double T0 = 0, radial1 = 0, radial2 = 0, theta1 = 0, theta2 = 0, east1 = 0, east2 = 0;
  double GM_r = 0, GM_r2 = 0, GM_r3 = 0;  // GM/r, GM/r^2, GM/r^3 of the normal ellipsoid
  double gamma = 0;                       // normal gravity at the point, m/s^2
  bool pole = false;
};

struct ElementInfo {
  Element id;
  std::string_view name;        // CSV column, netCDF variable, map title, --elements
  std::string_view aliases;     // other names --elements accepts, comma-separated
  std::string_view long_name;   // CF long_name
  const Unit* unit;             // unit of the values
  std::string_view definition;  // the quantity, its frame and sign, for help and README
  bool diverging;               // signed about zero: maps use a diverging colour scale
  // The value at a point, in `unit`, from the lumped series (fast engine and grids).
  double (*formula)(const FieldAtPoint&);
  // The same formula along a row of `count` nodes sharing `row`'s radius and normal gravity:
  // the series of node i at S[j * stride + i] in the order T0, radial1, radial2, theta1,
  // theta2, east1, east2; values into out[i].
  void (*row_formula)(const FieldAtPoint& row, const double* S, std::size_t stride,
                      std::size_t count, double* out);
};

// Every row, in the order of `Element`.
std::span<const ElementInfo> element_table();
const ElementInfo& element_info(Element e);
inline std::string_view element_name(Element e) { return element_info(e).name; }

// The nine elements of the console program, in the order of its output.
std::span<const Element> console_elements();

// The element called `name` (its name or an alias, any case, or its number 1..9 in the
// console program's order); throws UsageError naming the known names otherwise.
Element find_element(std::string_view name);
// A comma-separated list of element names, each at most once, in the order given; "" or
// "all" gives the console program's nine. Throws UsageError.
std::vector<Element> parse_element_list(std::string_view list);

// "name[unit]", the column title of CSV and xyz outputs.
std::string column_title(Element e);

}  // namespace quendrill
