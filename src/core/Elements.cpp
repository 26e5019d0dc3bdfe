#include "core/Elements.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/Errors.hpp"

namespace quendrill {

namespace {

// The formulas, in the local north-oriented frame x north, y east, z up.
double height_anomaly_ell(const FieldAtPoint& f) {
  return ((f.GM_r / f.gamma) * f.T0) * units::metre.per_si;
}
double gravity_anomaly_sa(const FieldAtPoint& f) {
  return (f.GM_r2 * (f.radial1 - (f.T0 + f.T0))) * units::milligal.per_si;
}
double gravity_disturbance_sa(const FieldAtPoint& f) {
  return (f.GM_r2 * f.radial1) * units::milligal.per_si;
}
double xi(const FieldAtPoint& f) {
  return ((f.GM_r2 / f.gamma) * f.theta1) * units::arcsecond.per_si;
}
double eta(const FieldAtPoint& f) {
  return -((f.GM_r2 / f.gamma) * f.east1) * units::arcsecond.per_si;
}
double T_zz(const FieldAtPoint& f) { return (f.GM_r3 * f.radial2) * units::eotvos.per_si; }
double T_xx(const FieldAtPoint& f) {
  return (f.GM_r3 * (f.theta2 - f.radial1)) * units::eotvos.per_si;
}
double T_yy(const FieldAtPoint& f) {
  // At a pole from Laplace's equation: the east-east gradient has no other limit there.
  if (f.pole) return -(T_zz(f) + T_xx(f));
  return (f.GM_r3 * (f.east2 - f.radial1)) * units::eotvos.per_si;
}
double laplace_sum(const FieldAtPoint& f) { return (T_zz(f) + T_xx(f)) + T_yy(f); }

// A formula along a row: the loop inlines the formula, so the nodes go as fast as the
// arithmetic allows.
template <double (*F)(const FieldAtPoint&)>
void along_row(const FieldAtPoint& row, const double* S, std::size_t stride, std::size_t count,
               double* out) {
  FieldAtPoint f = row;
  for (std::size_t i = 0; i < count; ++i) {
    f.T0 = S[i];
    f.radial1 = S[stride + i];
    f.radial2 = S[2 * stride + i];
    f.theta1 = S[3 * stride + i];
    f.theta2 = S[4 * stride + i];
    f.east1 = S[5 * stride + i];
    f.east2 = S[6 * stride + i];
    out[i] = F(f);
  }
}

using namespace units;

// clang-format off
const std::array<ElementInfo, 9> table{{
  {Element::height_anomaly_ell, "height_anomaly_ell", "zeta,height_anomaly",
   "height anomaly (on the ellipsoid)", &metre,
   "zeta = T/gamma, the disturbing potential over normal gravity at the point (Bruns)",
   false, height_anomaly_ell, along_row<height_anomaly_ell>},
  {Element::gravity_anomaly_sa, "gravity_anomaly_sa", "anomaly,dg",
   "gravity anomaly (spherical approximation)", &milligal,
   "Delta g = -dT/dr - 2T/r", true, gravity_anomaly_sa, along_row<gravity_anomaly_sa>},
  {Element::gravity_disturbance_sa, "gravity_disturbance_sa", "disturbance",
   "gravity disturbance (spherical approximation)", &milligal,
   "delta g = -dT/dr", true, gravity_disturbance_sa, along_row<gravity_disturbance_sa>},
  {Element::xi, "xi", "deflection_ns",
   "north-south deflection of the vertical", &arcsecond,
   "xi = -(1/(r gamma)) dT/dphi, phi the geocentric latitude; positive when the zenith "
   "of the plumb line lies north of the normal's",
   true, xi, along_row<xi>},
  {Element::eta, "eta", "deflection_ew",
   "east-west deflection of the vertical", &arcsecond,
   "eta = -(1/(r gamma cos phi)) dT/dlambda, phi the geocentric latitude", true, eta, along_row<eta>},
  {Element::T_zz, "T_zz", "Tzz,t_rr,T_rr,second_r_derivative",
   "radial disturbing gravity gradient", &eotvos,
   "T_zz = d2T/dr2 (z up)", true, T_zz, along_row<T_zz>},
  {Element::T_xx, "T_xx", "Txx",
   "north-north disturbing gravity gradient", &eotvos,
   "T_xx = (1/r) dT/dr + (1/r^2) d2T/dphi2 (x north)", true, T_xx, along_row<T_xx>},
  {Element::T_yy, "T_yy", "Tyy",
   "east-east disturbing gravity gradient", &eotvos,
   "T_yy = (1/r) dT/dr + (1/(r^2 cos^2 phi)) d2T/dlambda2 - (tan phi/r^2) dT/dphi (y east)",
   true, T_yy, along_row<T_yy>},
  {Element::laplace_sum, "laplace_sum", "Tsum,trace",
   "sum of the diagonal disturbing gravity gradients", &eotvos,
   "T_zz + T_xx + T_yy, zero by Laplace's equation apart from rounding", true, laplace_sum, along_row<laplace_sum>},
}};
// clang-format on

constexpr Element console_nine[] = {Element::height_anomaly_ell,
                                    Element::gravity_anomaly_sa,
                                    Element::gravity_disturbance_sa,
                                    Element::xi,
                                    Element::eta,
                                    Element::T_zz,
                                    Element::T_xx,
                                    Element::T_yy,
                                    Element::laplace_sum};

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool has_alias(std::string_view aliases, std::string_view name) {
  while (!aliases.empty()) {
    const std::size_t comma = aliases.find(',');
    if (same_name(aliases.substr(0, comma), name)) return true;
    if (comma == std::string_view::npos) break;
    aliases.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::span<const ElementInfo> element_table() { return table; }

const ElementInfo& element_info(Element e) { return table[static_cast<std::size_t>(e)]; }

std::span<const Element> console_elements() { return console_nine; }

Element find_element(std::string_view name) {
  for (const ElementInfo& row : table) {
    if (same_name(row.name, name) || has_alias(row.aliases, name)) return row.id;
  }
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return console_nine[name[0] - '1'];
  std::string known;
  for (const ElementInfo& row : table) known += (known.empty() ? "" : ", ") + std::string(row.name);
  throw UsageError("unknown element '" + std::string(name) + "' (known: " + known + ")");
}

std::vector<Element> parse_element_list(std::string_view list) {
  if (list.empty() || same_name(list, "all"))
    return {std::begin(console_nine), std::end(console_nine)};
  std::vector<Element> out;
  while (true) {
    const std::size_t comma = list.find(',');
    const Element e = find_element(list.substr(0, comma));
    if (std::find(out.begin(), out.end(), e) != out.end())
      throw UsageError("element '" + std::string(element_name(e)) + "' is listed twice");
    out.push_back(e);
    if (comma == std::string_view::npos) return out;
    list.remove_prefix(comma + 1);
  }
}

std::string column_title(Element e) {
  const ElementInfo& row = element_info(e);
  return std::string(row.name) + "[" + std::string(row.unit->symbol) + "]";
}

}  // namespace quendrill
