// The element table and the formulas of the elements.
//
// Frames. The derivatives of T come from the series in the local spherical frame of the
// point: z radial up, x north along the meridian (increasing geocentric latitude), y east.
// The gradients T_ij are given in that frame (x north, y east, z up: a left-handed frame;
// GOCE's LNOF has y west, so its T_xy and T_yz have the opposite sign). Vectors (gravity,
// gravity disturbance) are given in the local geodetic frame: up along the ellipsoid
// normal, north along the meridian, east; the spherical frame turns into it by the angle
// d = phi - phi_c (geodetic minus geocentric latitude) about the east axis:
//   F_up = cos d F_r + sin d F_n,   F_north = -sin d F_r + cos d F_n.
// Definitions follow Barthelmes (2013), GFZ STR 09/02 (sec. 2 and 4), and Heiskanen &
// Moritz (1967), Physical Geodesy, ch. 2 and 8.
#include "core/Elements.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>

#include "core/Errors.hpp"

namespace quendrill {

namespace {

const RowReference no_reference{};
const RowReference& ref(const FieldAtPoint& f) { return f.ref != nullptr ? *f.ref : no_reference; }

// ---------------------------------------------------------------- the console program's nine

double height_anomaly_ell(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  return ((((f.GM_r / f.gamma) * f.T0()) - (R.dW / f.gamma)) + R.zeta_tide) * units::metre.per_si;
}
// In mean-tide results the permanent tide's direct part W_p (RowReference::tide) joins T;
// zero-tide and tide-free results take nothing from it, not even a rounding.
double gravity_anomaly_sa(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  const double dW_term = (2 * R.dW) * (f.GM_r2 / f.GM_r);  // (2/r)(W0 - U0)
  double value = (f.GM_r2 * (f.radial1() - (f.T0() + f.T0()))) + dW_term;
  if (R.tide_direct) value -= R.tide.dr + (2 * R.tide.W) * (f.GM_r2 / f.GM_r);
  return value * units::milligal.per_si;
}
double gravity_disturbance_sa(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = f.GM_r2 * f.radial1();
  if (R.tide_direct) value -= R.tide.dr;
  return value * units::milligal.per_si;
}
double xi(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = (f.GM_r2 / f.gamma) * f.theta1();
  if (R.tide_direct) value -= R.tide.dn / f.gamma;
  return value * units::arcsecond.per_si;
}
double eta(const FieldAtPoint& f) {
  return -((f.GM_r2 / f.gamma) * f.east1()) * units::arcsecond.per_si;
}
double T_zz(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = f.GM_r3 * f.radial2();
  if (R.tide_direct) value += R.tide.zz;
  return value * units::eotvos.per_si;
}
double T_xx(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = f.GM_r3 * (f.theta2() - f.radial1());
  if (R.tide_direct) value += R.tide.xx;
  return value * units::eotvos.per_si;
}
double T_yy(const FieldAtPoint& f) {
  // At a pole from Laplace's equation: the east-east gradient has no other limit there.
  if (f.pole) return -(T_zz(f) + T_xx(f));
  const RowReference& R = ref(f);
  double value = f.GM_r3 * (f.east2() - f.radial1());
  if (R.tide_direct) value += R.tide.yy;
  return value * units::eotvos.per_si;
}
double laplace_sum(const FieldAtPoint& f) { return (T_zz(f) + T_xx(f)) + T_yy(f); }

// ---------------------------------------------------------------- mass

// The surface density of the load that changes the field (core/LoadLove): a rho_e / 3
// times the series of the degree factors (2n+1)/(1+k'_n).
double surface_mass_density(const FieldAtPoint& f) {
  return (ref(f).load_scale * f.S(series_load)) * units::kg_m2.per_si;
}
double equivalent_water_height(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  return ((R.load_scale * f.S(series_load)) / R.water_density) * units::metre.per_si;
}

// ---------------------------------------------------------------- vectors

struct Vector {
  double north, east, up;  // geodetic frame, m/s^2
};

// grad T of the series in the geodetic frame, with `c00` more of the degree-0 term than
// the series hold.
Vector series_gradient(const FieldAtPoint& f, double c00) {
  const RowReference& R = ref(f);
  const double dr = -f.GM_r2 * (f.radial1() + c00);  // dT/dr
  const double dn = -f.GM_r2 * f.theta1();           // (1/r) dT/dphi
  const double de = f.GM_r2 * f.east1();             // (1/(r cos phi)) dT/dlambda
  return {(-R.sin_d * dr) + (R.cos_d * dn), de, (R.cos_d * dr) + (R.sin_d * dn)};
}

// grad T in the geodetic frame, with the permanent tide's direct part in mean-tide results.
Vector disturbance_vector(const FieldAtPoint& f, double c00) {
  const RowReference& R = ref(f);
  if (!R.tide_direct) return series_gradient(f, c00);
  const double dr = -f.GM_r2 * (f.radial1() + c00) + R.tide.dr;
  const double dn = -f.GM_r2 * f.theta1() + R.tide.dn;
  const double de = f.GM_r2 * f.east1();
  return {(-R.sin_d * dr) + (R.cos_d * dn), de, (R.cos_d * dr) + (R.sin_d * dn)};
}

// g = gamma + grad T, T with the model's whole degree-0 term: gravity of the model.
Vector gravity_vector(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  const Vector d = disturbance_vector(f, R.total_c00);
  return {R.normal.gamma_north + d.north, d.east, R.normal.gamma_up + d.up};
}

double norm(const Vector& v) {
  return std::sqrt((v.north * v.north + v.east * v.east) + v.up * v.up);
}

// |gamma + delta| - |gamma| without the cancellation of two numbers near 9.8 m/s^2.
double magnitude_change(const RowReference& R, const Vector& d) {
  const Vector g{R.normal.gamma_north + d.north, d.east, R.normal.gamma_up + d.up};
  const double dot = (R.normal.gamma_north * d.north) + (R.normal.gamma_up * d.up);
  const double dd = (d.north * d.north + d.east * d.east) + d.up * d.up;
  return ((dot + dot) + dd) / (norm(g) + R.normal.gamma);
}

// ---------------------------------------------------------------- the other functionals

double potential(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = R.normal.U + f.GM_r * (f.T0() + R.total_c00);
  if (R.tide_direct) value += R.tide.W;
  return value * units::m2_s2.per_si;
}
double disturbing_potential(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = f.GM_r * f.T0();
  if (R.tide_direct) value += R.tide.W;
  return value * units::m2_s2.per_si;
}
double gravity(const FieldAtPoint& f) { return norm(gravity_vector(f)) * units::milligal.per_si; }
double gravity_disturbance(const FieldAtPoint& f) {
  return magnitude_change(ref(f), disturbance_vector(f, 0.0)) * units::milligal.per_si;
}

// The proper height anomaly without the permanent tide's direct term: the distance from P
// down the ellipsoid normal to Q with U(Q) = U(P) + T(P) - (W0 - U0).
double telluroid_height_anomaly(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  return R.line.solve((f.GM_r * f.T0()) - R.dW);
}
double height_anomaly(const FieldAtPoint& f) {
  return (telluroid_height_anomaly(f) + ref(f).zeta_tide) * units::metre.per_si;
}

// The modern (Molodensky) gravity anomaly |g(P)| - |gamma(Q)|, Q on the telluroid below P
// (Barthelmes 2013, sec. 2.4.2), in m/s^2.
double modern_anomaly(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  const double zeta = telluroid_height_anomaly(f) + R.zeta_tide;
  return magnitude_change(R, disturbance_vector(f, 0.0)) +
         (R.line.gamma_at(0.0) - R.line.gamma_at(zeta));
}
double gravity_anomaly(const FieldAtPoint& f) { return modern_anomaly(f) * units::milligal.per_si; }

// The height N_ext above the ellipsoid point Q0 of the row (h = 0) of the level surface W =
// W0 of the field continued harmonically below the topography: U(N) + T(N) = U0 + (W0 -
// U0), T(N) = T(Q0) + N dT/dh to first order (the second-order term N^2/2 d2T/dh2 stays
// below 1 mm for |N| < 150 m and |d2T/dh2| < 1e-6 s^-2); the normal potential along the
// normal line exactly. A fixed point in N that contracts by |dT/dh|/gamma < 1e-4 a pass:
// three passes leave nothing to round. Without the permanent tide's direct term.
double continued_geoid_height(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  const double T = f.GM_r * f.T0();
  const double dT_dh = series_gradient(f, 0.0).up;
  double N = 0;
  for (int pass = 0; pass < 3; ++pass) N = -R.line.solve(R.dW - (T + N * dT_dh));
  return N;
}

// The classical gravity anomaly: gravity on the geoid minus normal gravity on the ellipsoid,
// |g(P_N)| - |gamma(Q0)|, P_N at the height N of the geoid above Q0 on the ellipsoid normal
// (Barthelmes 2013, sec. 2.4.1; Heiskanen & Moritz 1967, sec. 2-12), the field continued
// harmonically to P_N: independent of the height at which it is asked for. |g(P_N)| -
// |gamma(P_N)| is the disturbance at Q0 continued to first order, delta g(Q0) - N d2T/dr2
// (the second-order term is below 0.01 mGal to degree 360 for |N| < 100 m); |gamma(P_N)| -
// |gamma(Q0)| is the normal field's own.
double classical_anomaly(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  const double N = continued_geoid_height(f) + R.zeta_tide;
  double T_rr = f.GM_r3 * f.radial2();
  if (R.tide_direct) T_rr += R.tide.zz;
  return (magnitude_change(R, disturbance_vector(f, 0.0)) - N * T_rr) +
         (R.line.gamma_at(-N) - R.line.gamma_at(0.0));
}
double gravity_anomaly_cl(const FieldAtPoint& f) {
  return classical_anomaly(f) * units::milligal.per_si;
}

// The geoid: N = N_ext - 2 pi G rho H^2 / gamma_0 on land (H > 0 of --topography), N =
// N_ext at sea (Barthelmes 2013, sec. 3.1 and 4.2): N_ext the level surface W = W0 of the
// field continued harmonically (continued_geoid_height), the second term the first-order
// effect of a Bouguer plate of the topography's height H and density rho between geoid and
// ellipsoid; gamma_0 the normal gravity on the ellipsoid.
double geoid(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  const double N_ext = continued_geoid_height(f) + R.zeta_tide;
  const double H = f.S(series_topography);
  if (!(H > 0)) return N_ext * units::metre.per_si;
  const double plate = (((2 * pi) * newtonian_G) * R.topography_density) * (H * H);
  return (N_ext - plate / R.line.gamma_at(0.0)) * units::metre.per_si;
}

double gravity_north(const FieldAtPoint& f) {
  return gravity_vector(f).north * units::milligal.per_si;
}
double gravity_east(const FieldAtPoint& f) {
  return gravity_vector(f).east * units::milligal.per_si;
}
double gravity_up(const FieldAtPoint& f) { return gravity_vector(f).up * units::milligal.per_si; }
double gravity_disturbance_north(const FieldAtPoint& f) {
  return disturbance_vector(f, 0.0).north * units::milligal.per_si;
}
double gravity_disturbance_east(const FieldAtPoint& f) {
  return disturbance_vector(f, 0.0).east * units::milligal.per_si;
}
double gravity_disturbance_up(const FieldAtPoint& f) {
  return disturbance_vector(f, 0.0).up * units::milligal.per_si;
}

double T_xy(const FieldAtPoint& f) { return (f.GM_r3 * f.S(series_xy)) * units::eotvos.per_si; }
double T_xz(const FieldAtPoint& f) {
  const RowReference& R = ref(f);
  double value = f.GM_r3 * (f.S(series_radial_theta1) + f.theta1());
  if (R.tide_direct) value += R.tide.xz;
  return value * units::eotvos.per_si;
}
double T_yz(const FieldAtPoint& f) {
  return -(f.GM_r3 * (f.S(series_east_radial1) + f.east1())) * units::eotvos.per_si;
}

// Deflections of the vertical relative to the ellipsoid normal at P: the direction of the
// plumb line -g/|g| in the geodetic frame, xi = atan2(p_north, p_up), eta =
// atan2(p_east, |(p_north, p_up)|). To first order Helmert's xi = Phi - phi and eta =
// (Lambda - lambda) cos phi (Heiskanen & Moritz 1967, sec. 5-1); defined at the poles too.
double xi_helmert(const FieldAtPoint& f) {
  const Vector g = gravity_vector(f);
  return std::atan2(-g.north, -g.up) * units::arcsecond.per_si;
}
double eta_helmert(const FieldAtPoint& f) {
  const Vector g = gravity_vector(f);
  return std::atan2(-g.east, std::hypot(g.north, g.up)) * units::arcsecond.per_si;
}

// ---------------------------------------------------------------- commission errors

// sigma = factor * sqrt(variance series), the factor taking the row's constants.
enum class Scale { GM_r, GM_r_gamma, GM_r2, GM_r2_gamma, GM_r3 };

template <int V, Scale K, const Unit* U>
double error_formula(const FieldAtPoint& f) {
  const double s = std::sqrt(std::max(0.0, f.S(V)));
  double k = 0;
  switch (K) {
    case Scale::GM_r:
      k = f.GM_r;
      break;
    case Scale::GM_r_gamma:
      k = f.GM_r / f.gamma;
      break;
    case Scale::GM_r2:
      k = f.GM_r2;
      break;
    case Scale::GM_r2_gamma:
      k = f.GM_r2 / f.gamma;
      break;
    case Scale::GM_r3:
      k = f.GM_r3;
      break;
  }
  return (k * s) * U->per_si;
}

// ---------------------------------------------------------------- rows

// A formula along a row: the loop inlines the formula, so the nodes go as fast as the
// arithmetic allows.
template <double (*F)(const FieldAtPoint&)>
void along_row(const FieldAtPoint& row, const double* S, std::size_t stride, std::size_t count,
               double* out) {
  FieldAtPoint f = row;
  f.stride = stride;
  for (std::size_t i = 0; i < count; ++i) {
    f.series = S + i;
    out[i] = F(f);
  }
}

template <double (*F)(const FieldAtPoint&), SeriesMask M>
constexpr ElementInfo row(Element id, std::string_view name, std::string_view aliases,
                          std::string_view long_name, const Unit* unit, std::string_view definition,
                          bool diverging, unsigned needs = needs_nothing) {
  return ElementInfo{id,        name, aliases,      long_name, unit,  definition,
                     diverging, F,    along_row<F>, M,         needs, id};
}

// An error row: the formula and its series; the texts come from the element's row.
struct ErrorSpec {
  Element id, of;
  double (*formula)(const FieldAtPoint&);
  void (*row_formula)(const FieldAtPoint&, const double*, std::size_t, std::size_t, double*);
  SeriesMask series;
  std::string_view kernel;  // the linear functional whose kernel gives the error
};
template <int V, Scale K, const Unit* U>
constexpr ErrorSpec error(Element id, Element of, std::string_view kernel) {
  constexpr auto F = error_formula<V, K, U>;
  return ErrorSpec{id, of, F, along_row<F>, series_bit(V), kernel};
}

constexpr SeriesMask bits(std::initializer_list<int> series) {
  SeriesMask m = 0;
  for (int j : series) m |= series_bit(j);
  return m;
}

using namespace units;
using E = Element;

constexpr SeriesMask T_only = bits({series_T});
constexpr SeriesMask gradient = bits({series_radial1, series_theta1, series_east1});
constexpr SeriesMask T_and_gradient = T_only | gradient;

// clang-format off
const ElementInfo base_rows[] = {
  row<height_anomaly_ell, T_only>(E::height_anomaly_ell, "height_anomaly_ell", "zeta",
   "height anomaly (on the ellipsoid)", &metre,
   "zeta = (T - (W0 - U0))/gamma: Bruns' formula with the normal gravity at the point (W0 - U0 "
   "only with --zero-degree); + the permanent tide's direct term in the mean-tide system",
   false),
  row<gravity_anomaly_sa, bits({series_T, series_radial1})>(E::gravity_anomaly_sa,
   "gravity_anomaly_sa", "anomaly,dg", "gravity anomaly (spherical approximation)", &milligal,
   "Delta g = -dT/dr - 2T/r + (2/r)(W0 - U0)", true),
  row<gravity_disturbance_sa, bits({series_radial1})>(E::gravity_disturbance_sa,
   "gravity_disturbance_sa", "disturbance", "gravity disturbance (spherical approximation)",
   &milligal, "delta g = -dT/dr", true),
  row<xi, bits({series_theta1})>(E::xi, "xi", "deflection_ns",
   "north-south deflection of the vertical", &arcsecond,
   "xi = -(1/(r gamma)) dT/dphi, phi the geocentric latitude; positive when the zenith "
   "of the plumb line lies north of the normal's", true),
  row<eta, bits({series_east1})>(E::eta, "eta", "deflection_ew",
   "east-west deflection of the vertical", &arcsecond,
   "eta = -(1/(r gamma cos phi)) dT/dlambda, phi the geocentric latitude", true),
  row<T_zz, bits({series_radial2})>(E::T_zz, "T_zz", "Tzz,t_rr,T_rr,second_r_derivative",
   "radial disturbing gravity gradient", &eotvos, "T_zz = d2T/dr2 (z up)", true),
  row<T_xx, bits({series_radial1, series_theta2})>(E::T_xx, "T_xx", "Txx",
   "north-north disturbing gravity gradient", &eotvos,
   "T_xx = (1/r) dT/dr + (1/r^2) d2T/dphi2 (x north)", true),
  row<T_yy, bits({series_radial1, series_radial2, series_theta2, series_east2})>(E::T_yy,
   "T_yy", "Tyy", "east-east disturbing gravity gradient", &eotvos,
   "T_yy = (1/r) dT/dr + (1/(r^2 cos^2 phi)) d2T/dlambda2 - (tan phi/r^2) dT/dphi (y east)",
   true),
  row<laplace_sum, bits({series_radial1, series_radial2, series_theta2, series_east2})>(
   E::laplace_sum, "laplace_sum", "Tsum,trace", "sum of the diagonal disturbing gravity gradients",
   &eotvos, "T_zz + T_xx + T_yy, zero by Laplace's equation apart from rounding", true),
  row<potential, T_only>(E::potential, "potential", "W",
   "gravity potential", &m2_s2,
   "W = U + T + (GM_model - GM)/r: potential of the model's attraction and the centrifugal "
   "potential, with the model's degree-0 term", false, needs_total_field),
  row<disturbing_potential, T_only>(E::disturbing_potential, "disturbing_potential", "T",
   "disturbing potential", &m2_s2,
   "T = W - U, the model's potential minus the normal potential (its degree-0 term "
   "(GM_model - GM)/r with --zero-degree)", true),
  row<gravity, gradient>(E::gravity, "gravity", "g", "magnitude of gravity", &milligal,
   "|g| = |grad W|, with the centrifugal acceleration and the model's degree-0 term", false,
   needs_total_field),
  row<gravity_disturbance, gradient>(E::gravity_disturbance, "gravity_disturbance", "",
   "gravity disturbance", &milligal, "delta g = |g(P)| - |gamma(P)|", true),
  row<gravity_anomaly_cl, T_and_gradient | bits({series_radial2})>(E::gravity_anomaly_cl,
   "gravity_anomaly_cl", "", "gravity anomaly (classical)", &milligal,
   "Delta g = |g(P_N)| - |gamma(Q0)|: gravity on the geoid (P_N at the height N_ext of the "
   "level surface W = W0 of the field continued below the topography) minus normal gravity "
   "on the ellipsoid (Q0); the same at every height", true, needs_line | on_ellipsoid),
  row<gravity_anomaly, T_and_gradient>(E::gravity_anomaly, "gravity_anomaly", "",
   "gravity anomaly (modern, Molodensky)", &milligal,
   "Delta g = |g(P)| - |gamma(Q)|, Q below P on the ellipsoid normal with U(Q) = W(P) - "
   "(W0 - U0) (Q on the telluroid)", true, needs_line),
  row<height_anomaly, T_only>(E::height_anomaly, "height_anomaly", "",
   "height anomaly", &metre,
   "zeta = h(P) - h(Q), Q below P on the ellipsoid normal with U(Q) = W(P) - (W0 - U0); + "
   "the permanent tide's direct term in the mean-tide system", false, needs_line),
  row<geoid, T_and_gradient | bits({series_topography})>(E::geoid, "geoid", "N",
   "geoid height", &metre,
   "N = N_ext - 2 pi G rho H^2/gamma_0 on land (H > 0 of --topography, rho of --density, "
   "2670 kg/m^3), N = N_ext at sea; N_ext the level surface W = W0 of the field continued "
   "below the topography, gamma_0 normal gravity on the ellipsoid", false,
   needs_line | needs_topography | on_ellipsoid),
  row<gravity_north, T_and_gradient>(E::gravity_north, "gravity_north", "",
   "gravity, north component", &milligal,
   "g_north: gravity vector grad W along the geodetic north (frame: up along the ellipsoid "
   "normal)", true, needs_total_field),
  row<gravity_east, T_and_gradient>(E::gravity_east, "gravity_east", "",
   "gravity, east component", &milligal, "g_east: gravity vector grad W towards the east",
   true, needs_total_field),
  row<gravity_up, T_and_gradient>(E::gravity_up, "gravity_up", "",
   "gravity, up component", &milligal,
   "g_up: gravity vector grad W along the ellipsoid normal, up (negative)", true,
   needs_total_field),
  row<gravity_disturbance_north, gradient>(E::gravity_disturbance_north,
   "gravity_disturbance_north", "", "gravity disturbance vector, north component", &milligal,
   "grad T along the geodetic north", true),
  row<gravity_disturbance_east, gradient>(E::gravity_disturbance_east,
   "gravity_disturbance_east", "", "gravity disturbance vector, east component", &milligal,
   "grad T towards the east", true),
  row<gravity_disturbance_up, gradient>(E::gravity_disturbance_up, "gravity_disturbance_up",
   "", "gravity disturbance vector, up component", &milligal,
   "grad T along the ellipsoid normal, up", true),
  row<T_xy, bits({series_xy})>(E::T_xy, "T_xy", "Txy", "north-east disturbing gravity gradient",
   &eotvos, "T_xy = (1/(r^2 cos phi)) d2T/dphi dlambda + (tan phi/(r^2 cos phi)) dT/dlambda",
   true),
  row<T_xz, bits({series_theta1, series_radial_theta1})>(E::T_xz, "T_xz", "Txz",
   "north-radial disturbing gravity gradient", &eotvos,
   "T_xz = (1/r) d2T/dr dphi - (1/r^2) dT/dphi", true),
  row<T_yz, bits({series_east1, series_east_radial1})>(E::T_yz, "T_yz", "Tyz",
   "east-radial disturbing gravity gradient", &eotvos,
   "T_yz = (1/(r cos phi)) d2T/dr dlambda - (1/(r^2 cos phi)) dT/dlambda", true),
  row<xi_helmert, T_and_gradient>(E::xi_helmert, "xi_helmert", "",
   "north-south deflection of the vertical (Helmert)", &arcsecond,
   "xi = atan2(p_north, p_up), p = -g/|g| the plumb line in the geodetic frame: to the "
   "ellipsoid normal, with the curvature of the normal plumb line", true),
  row<eta_helmert, T_and_gradient>(E::eta_helmert, "eta_helmert", "",
   "east-west deflection of the vertical (Helmert)", &arcsecond,
   "eta = atan2(p_east, |(p_north, p_up)|), p = -g/|g| in the geodetic frame", true),
  row<surface_mass_density, bits({series_load})>(E::surface_mass_density,
   "surface_mass_density", "sigma,mass", "surface mass density change", &kg_m2,
   "sigma = (a rho_e/3) sum_n (2n+1)/(1+k'_n) sum_m Pbar(n,m) (dC cos m lambda + dS sin m "
   "lambda) on the sphere of radius a, rho_e = 5517 kg/m^3, k'_n load Love numbers; degrees "
   "from 2; of a difference or residual field only", true, needs_difference),
  row<equivalent_water_height, bits({series_load})>(E::equivalent_water_height,
   "equivalent_water_height", "ewh", "equivalent water height change", &metre,
   "EWH = sigma/rho_w, rho_w = 1000 kg/m^3 or --water-density; of a difference or residual "
   "field only", true, needs_difference),
};

// The variance series V and the factor of each error: sigma = factor sqrt(V) (ErrorKernel
// in the row builder sums the squared kernels).
const ErrorSpec error_specs[] = {
  error<series_var_T, Scale::GM_r_gamma, &metre>(E::height_anomaly_ell_error, E::height_anomaly_ell, "T/gamma"),
  error<series_var_anomaly, Scale::GM_r2, &milligal>(E::gravity_anomaly_sa_error, E::gravity_anomaly_sa, "-dT/dr - 2T/r"),
  error<series_var_radial1, Scale::GM_r2, &milligal>(E::gravity_disturbance_sa_error, E::gravity_disturbance_sa, "-dT/dr"),
  error<series_var_theta1, Scale::GM_r2_gamma, &arcsecond>(E::xi_error, E::xi, "xi"),
  error<series_var_east1, Scale::GM_r2_gamma, &arcsecond>(E::eta_error, E::eta, "eta"),
  error<series_var_radial2, Scale::GM_r3, &eotvos>(E::T_zz_error, E::T_zz, "T_zz"),
  error<series_var_xx, Scale::GM_r3, &eotvos>(E::T_xx_error, E::T_xx, "T_xx"),
  error<series_var_yy, Scale::GM_r3, &eotvos>(E::T_yy_error, E::T_yy, "T_yy"),
  error<series_var_T, Scale::GM_r, &m2_s2>(E::potential_error, E::potential, "T"),
  error<series_var_T, Scale::GM_r, &m2_s2>(E::disturbing_potential_error, E::disturbing_potential, "T"),
  error<series_var_radial1, Scale::GM_r2, &milligal>(E::gravity_error, E::gravity, "-dT/dr"),
  error<series_var_radial1, Scale::GM_r2, &milligal>(E::gravity_disturbance_error, E::gravity_disturbance, "-dT/dr"),
  error<series_var_anomaly, Scale::GM_r2, &milligal>(E::gravity_anomaly_cl_error, E::gravity_anomaly_cl, "-dT/dr - 2T/r"),
  error<series_var_anomaly, Scale::GM_r2, &milligal>(E::gravity_anomaly_error, E::gravity_anomaly, "-dT/dr - 2T/r"),
  error<series_var_T, Scale::GM_r_gamma, &metre>(E::height_anomaly_error, E::height_anomaly, "T/gamma"),
  error<series_var_T, Scale::GM_r_gamma, &metre>(E::geoid_error, E::geoid, "T/gamma"),
  error<series_var_theta1, Scale::GM_r2, &milligal>(E::gravity_north_error, E::gravity_north, "(1/r) dT/dphi"),
  error<series_var_east1, Scale::GM_r2, &milligal>(E::gravity_east_error, E::gravity_east, "(1/(r cos phi)) dT/dlambda"),
  error<series_var_radial1, Scale::GM_r2, &milligal>(E::gravity_up_error, E::gravity_up, "dT/dr"),
  error<series_var_theta1, Scale::GM_r2, &milligal>(E::gravity_disturbance_north_error, E::gravity_disturbance_north, "(1/r) dT/dphi"),
  error<series_var_east1, Scale::GM_r2, &milligal>(E::gravity_disturbance_east_error, E::gravity_disturbance_east, "(1/(r cos phi)) dT/dlambda"),
  error<series_var_radial1, Scale::GM_r2, &milligal>(E::gravity_disturbance_up_error, E::gravity_disturbance_up, "dT/dr"),
  error<series_var_xy, Scale::GM_r3, &eotvos>(E::T_xy_error, E::T_xy, "T_xy"),
  error<series_var_xz, Scale::GM_r3, &eotvos>(E::T_xz_error, E::T_xz, "T_xz"),
  error<series_var_yz, Scale::GM_r3, &eotvos>(E::T_yz_error, E::T_yz, "T_yz"),
  error<series_var_theta1, Scale::GM_r2_gamma, &arcsecond>(E::xi_helmert_error, E::xi_helmert, "xi"),
  error<series_var_east1, Scale::GM_r2_gamma, &arcsecond>(E::eta_helmert_error, E::eta_helmert, "eta"),
};
// clang-format on

// The whole table: the rows above, then the error rows with their texts made from the
// elements' rows. Built once.
struct Table {
  std::deque<std::string> text;  // storage of the error rows' texts
  std::vector<ElementInfo> rows;
  Table() {
    rows.assign(std::begin(base_rows), std::end(base_rows));
    for (const ErrorSpec& e : error_specs) {
      const ElementInfo& of = rows[static_cast<std::size_t>(e.of)];
      const std::string_view name = text.emplace_back(std::string(of.name) + "_error");
      const std::string_view long_name =
          text.emplace_back("standard deviation of the " + std::string(of.long_name));
      const std::string_view definition = text.emplace_back(
          "commission error of " + std::string(of.name) +
          ": sigma^2 = sum K(n,m)^2 (sigma_C^2 cos^2 m lambda + sigma_S^2 sin^2 m lambda), K the "
          "kernel of " +
          std::string(e.kernel) + " (--errors)");
      const unsigned needs = of.needs & on_ellipsoid;
      rows.push_back(ElementInfo{e.id, name, "", long_name, of.unit, definition, false, e.formula,
                                 e.row_formula, e.series, needs, e.of});
    }
  }
};

const Table& table() {
  static const Table t;
  return t;
}

constexpr Element console_nine[] = {Element::height_anomaly_ell,
                                    Element::gravity_anomaly_sa,
                                    Element::gravity_disturbance_sa,
                                    Element::xi,
                                    Element::eta,
                                    Element::T_zz,
                                    Element::T_xx,
                                    Element::T_yy,
                                    Element::laplace_sum};

struct Reference {
  Element id;
  std::string_view source;
};
constexpr std::string_view icgem = "Barthelmes 2013 (ICGEM)";
constexpr std::string_view tensor =
    "Laplacian and Hessian in spherical coordinates (Heiskanen & Moritz 1967 ch. 1)";
// clang-format off
constexpr Reference references[] = {
  {E::height_anomaly_ell, "Bruns' formula (Heiskanen & Moritz 1967); Ekman 1989 (mean tide)"},
  {E::gravity_anomaly_sa, "Heiskanen & Moritz 1967 eq. 2-151c"},
  {E::gravity_disturbance_sa, "Heiskanen & Moritz 1967 ch. 2"},
  {E::xi, "Heiskanen & Moritz 1967 ch. 2"},
  {E::eta, "Heiskanen & Moritz 1967 ch. 2"},
  {E::T_zz, tensor}, {E::T_xx, tensor}, {E::T_yy, tensor}, {E::laplace_sum, tensor},
  {E::potential, icgem}, {E::disturbing_potential, icgem}, {E::gravity, icgem},
  {E::gravity_disturbance, icgem},
  {E::gravity_anomaly_cl, "Barthelmes 2013 (ICGEM) sec. 2.4.1; Heiskanen & Moritz 1967 sec. 2-12"},
  {E::gravity_anomaly, "Barthelmes 2013 (ICGEM) sec. 2.4.2; Heiskanen & Moritz 1967 sec. 8-3"},
  {E::height_anomaly, "Barthelmes 2013 (ICGEM); Ekman 1989 (mean tide)"},
  {E::geoid, "Barthelmes 2013 (ICGEM) sec. 3.1 and 4.2; topography harmonics in the geodetic "
             "latitude as DTM2006.0 (Pavlis et al. 2007) and Earth2014 (Hirt & Rexer 2015)"},
  {E::gravity_north, icgem}, {E::gravity_east, icgem}, {E::gravity_up, icgem},
  {E::gravity_disturbance_north, icgem}, {E::gravity_disturbance_east, icgem},
  {E::gravity_disturbance_up, icgem},
  {E::T_xy, tensor}, {E::T_xz, tensor}, {E::T_yz, tensor},
  {E::xi_helmert, "Barthelmes 2013 (ICGEM); Jekeli 1999 (curvature of the normal plumb line)"},
  {E::eta_helmert, "Barthelmes 2013 (ICGEM); Jekeli 1999"},
  {E::surface_mass_density, "Wahr, Molenaar & Bryan 1998 eq. 14; k'_n of their Table 1 (Han & "
                            "Wahr 1995, PREM), -1.4/n above degree 200 (Farrell 1972)"},
  {E::equivalent_water_height, "Wahr, Molenaar & Bryan 1998 eq. 14"},
};
// clang-format on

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

std::span<const ElementInfo> element_table() { return table().rows; }

const ElementInfo& element_info(Element e) { return table().rows[static_cast<std::size_t>(e)]; }

std::span<const Element> console_elements() { return console_nine; }

bool is_console_element(Element e) {
  return std::find(std::begin(console_nine), std::end(console_nine), e) != std::end(console_nine);
}

std::string_view element_reference(Element e) {
  if (is_error_element(e))
    return "variance propagation of uncorrelated coefficients, as the ICGEM service";
  for (const Reference& r : references)
    if (r.id == e) return r.source;
  return {};
}

std::optional<Element> error_element(Element e) {
  for (const ErrorSpec& s : error_specs)
    if (s.of == e) return s.id;
  return std::nullopt;
}

SeriesMask series_of(std::span<const Element> elements) {
  SeriesMask m = 0;
  for (const Element e : elements) m |= element_info(e).series;
  return m;
}

std::optional<Element> on_ellipsoid_element(std::span<const Element> elements) {
  for (const Element e : elements)
    if (element_info(e).needs & on_ellipsoid) return e;
  return std::nullopt;
}

unsigned needs_of(std::span<const Element> elements) {
  unsigned n = 0;
  for (const Element e : elements) n |= element_info(e).needs;
  return n;
}

Element find_element(std::string_view name) {
  for (const ElementInfo& row : element_table()) {
    if (same_name(row.name, name) || has_alias(row.aliases, name)) return row.id;
  }
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return console_nine[name[0] - '1'];
  std::string known;
  for (const ElementInfo& row : element_table())
    known += (known.empty() ? "" : ", ") + std::string(row.name);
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
