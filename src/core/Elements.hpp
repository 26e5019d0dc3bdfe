// The gravity field elements quendrill computes: one table, one row per element, read by
// every output (CSV and text columns, grid variables, maps, --elements, the table of
// docs/elements.md). Names are those of the ICGEM calculation service where it has one (Barthelmes
// 2013, "Definition of functionals of the geopotential and their calculation from spherical
// harmonic models", GFZ STR 09/02).
//
// Adding an element: a value in `Element`, one row in the table of Elements.cpp and its
// formula there, in terms of FieldAtPoint.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Constants.hpp"
#include "core/FieldAtPoint.hpp"

namespace quendrill {

// In the order of the console program's output: the first nine are its nine elements;
// then the other functionals; then the commission errors of those that have one.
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
  potential,
  disturbing_potential,
  gravity,
  gravity_disturbance,
  gravity_anomaly_cl,
  gravity_anomaly,
  height_anomaly,
  geoid,
  gravity_north,
  gravity_east,
  gravity_up,
  gravity_disturbance_north,
  gravity_disturbance_east,
  gravity_disturbance_up,
  T_xy,
  T_xz,
  T_yz,
  xi_helmert,
  eta_helmert,
  surface_mass_density,
  equivalent_water_height,
  // Commission errors (standard deviations), in the order of the elements above.
  height_anomaly_ell_error,
  gravity_anomaly_sa_error,
  gravity_disturbance_sa_error,
  xi_error,
  eta_error,
  T_zz_error,
  T_xx_error,
  T_yy_error,
  potential_error,
  disturbing_potential_error,
  gravity_error,
  gravity_disturbance_error,
  gravity_anomaly_cl_error,
  gravity_anomaly_error,
  height_anomaly_error,
  geoid_error,
  gravity_north_error,
  gravity_east_error,
  gravity_up_error,
  gravity_disturbance_north_error,
  gravity_disturbance_east_error,
  gravity_disturbance_up_error,
  T_xy_error,
  T_xz_error,
  T_yz_error,
  xi_helmert_error,
  eta_helmert_error,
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
inline constexpr Unit m2_s2{"m^2/s^2", "m2 s-2", 1};
inline constexpr Unit milligal{"mGal", "mGal", 100000};  // 1 mGal = 1e-5 m/s^2
inline constexpr Unit arcsecond{"arcsec", "arcsec", arcsec_per_degree / RAD};  // per radian
inline constexpr Unit eotvos{"E", "1e-9 s-2", 1000000000};                     // 1 E = 1e-9 s^-2
inline constexpr Unit kg_m2{"kg/m^2", "kg m-2", 1};
}  // namespace units

// What an element needs from a row beyond its series.
enum ElementNeeds : unsigned {
  needs_nothing = 0,
  needs_line = 1,         // the normal field along the normal (RowReference::line)
  needs_topography = 2,   // the topography model's heights (series_topography)
  on_ellipsoid = 4,       // defined on the ellipsoid: evaluated at height 0 whatever the point's
  needs_total_field = 8,  // holds the normal field: no element of a residual field
  needs_difference = 16,  // the mass of a change of the field: only of a residual field
};

struct ElementInfo {
  Element id;
  std::string_view name;        // CSV column, netCDF variable, map title, --elements
  std::string_view aliases;     // other names --elements accepts, comma-separated
  std::string_view long_name;   // CF long_name
  const Unit* unit;             // unit of the values
  std::string_view definition;  // the quantity, its frame and sign, for help and docs/elements.md
  bool diverging;               // signed about zero: maps use a diverging colour scale
  // The value at a point, in `unit`, from the lumped series (fast engine and grids).
  double (*formula)(const FieldAtPoint&);
  // The same formula along a row of `count` nodes sharing `row`'s radius and normal field:
  // series j of node i at S[j * stride + i] (Series order); values into out[i].
  void (*row_formula)(const FieldAtPoint& row, const double* S, std::size_t stride,
                      std::size_t count, double* out);
  SeriesMask series;  // the series the formula reads
  unsigned needs;     // ElementNeeds
  Element error_of;   // for the error of an element: that element; else the row's own id
};

// Every row, in the order of `Element`.
std::span<const ElementInfo> element_table();
const ElementInfo& element_info(Element e);
inline std::string_view element_name(Element e) { return element_info(e).name; }

// The nine elements of the console program, in the order of its output.
std::span<const Element> console_elements();
// Whether `e` is one of them.
bool is_console_element(Element e);

// Where the definition of `e` comes from (author, year, equation or section), for the
// table of docs/elements.md.
std::string_view element_reference(Element e);

// The commission error of `e`, when it has one.
std::optional<Element> error_element(Element e);
inline bool is_error_element(Element e) { return element_info(e).error_of != e; }

// The first of `elements` that lies on the ellipsoid (the same at every height: the geoid,
// the classical anomaly and their errors), if any.
std::optional<Element> on_ellipsoid_element(std::span<const Element> elements);

// The union of the series and of the needs of `elements`.
SeriesMask series_of(std::span<const Element> elements);
unsigned needs_of(std::span<const Element> elements);

// The element called `name` (its name or an alias, any case, or its number 1..9 in the
// console program's order); throws UsageError naming the known names otherwise.
Element find_element(std::string_view name);
// A comma-separated list of element names, each at most once, in the order given; "" or
// "all" gives the console program's nine. Throws UsageError.
std::vector<Element> parse_element_list(std::string_view list);

// "name[unit]", the column title of CSV and xyz outputs.
std::string column_title(Element e);

}  // namespace quendrill
