// What an element's formula reads at one point: the Fourier series of the disturbing
// potential T along the point's parallel evaluated at its longitude (the row builder's
// lumped coefficients, engine/FourierRow), and what the parallel shares: radius, normal
// field, the reference system's terms.
//
// With r the geocentric radius, theta the geocentric colatitude, t = cos(theta), u =
// sin(theta) and GM of the normal ellipsoid, the series are
//   T = (GM/r) T0                   dT/dr = -(GM/r^2) radial1       d2T/dr2 = (GM/r^3) radial2
//   dT/dtheta = (GM/r) theta1       d2T/dtheta2 = (GM/r) theta2
//   (1/u) dT/dlambda = (GM/r) east1
//   (1/u^2) d2T/dlambda2 + (t/u) dT/dtheta = (GM/r) east2
//   d2T/(dr dtheta) = -(GM/r^2) radial_theta1
//   (1/u) d2T/(dr dlambda) = -(GM/r^2) east_radial1
//   (1/u) d/dlambda (dT/dtheta - (t/u) T) ... as T_xy = (GM/r^3) xy
// and, for the geoid, the heights of a topography model (m). At a pole (pole = true) the
// series with 1/u hold their limits along the meridian of the point's longitude.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/Constants.hpp"
#include "core/NormalLine.hpp"
#include "core/TideSystem.hpp"

namespace quendrill {

// The series a row can hold, in the order of their slots.
enum Series : int {
  series_T,
  series_radial1,
  series_radial2,
  series_theta1,
  series_theta2,
  series_east1,
  series_east2,
  series_radial_theta1,
  series_east_radial1,
  series_xy,
  series_topography,
  // The surface mass of a change of the field: sum_n (2n+1)/(1+k'_n) Pbar(n,m) (C, S) on the
  // sphere of radius a (no radial factor, geocentric latitude, core/LoadLove).
  series_load,
  // Variances of the commission error: sums of the squared kernels times the coefficients'
  // variances (see ErrorKernel); a cosine series in 2 m lambda.
  series_var_T,
  series_var_radial1,
  series_var_anomaly,
  series_var_theta1,
  series_var_east1,
  series_var_radial2,
  series_var_xx,
  series_var_yy,
  series_var_xz,
  series_var_yz,
  series_var_xy,
  series_count
};
inline constexpr int first_variance_series = series_var_T;
inline constexpr int variance_series = series_count - first_variance_series;

// A set of series, bit j for series j.
using SeriesMask = std::uint32_t;
constexpr SeriesMask series_bit(int j) { return SeriesMask{1} << j; }
// The seven series of the console program's nine elements.
inline constexpr SeriesMask console_series = (SeriesMask{1} << series_radial_theta1) - 1;

// What a parallel (one geodetic latitude and height) shares beyond the series: the normal
// field at P, the geodetic frame, the reference system's terms.
struct RowReference {
  double lat_deg = 0, h_m = 0;  // geodetic latitude and ellipsoidal height of the row
  double sin_d = 0, cos_d = 1;  // d = geodetic minus geocentric latitude
  NormalField normal;           // at P
  // Degree 0 of the model relative to the normal field, dC00 = C00 GM_model/GM - 1: T gets
  // (GM/r) dC00. total_c00 is what total quantities (W, g) add to the series;
  // it is 0 when the series already hold it (--zero-degree).
  double total_c00 = 0;
  double dW = 0;         // W0 - U0 with --zero-degree, else 0 (m^2/s^2)
  double zeta_tide = 0;  // the permanent tide's direct term of mean-tide heights (m)
  // The permanent tide's direct part of the other elements of mean-tide results (TideSystem):
  // constant along a parallel; `tide_direct` says whether it is added.
  bool tide_direct = false;
  PermanentTidePotential tide;
  double topography_density = crust_density;  // of the geoid's topographic term, kg/m^3
  double load_scale = 0;        // a rho_e / 3 of the surface mass (series_load), kg/m^2
  double water_density = 1000;  // rho_w of the equivalent water height, kg/m^3
  // What the spherical approximations add, once per row: zeta_tide - dW/|gamma(P)| to the
  // height anomaly (m), 2 dW / r to the gravity anomaly (m/s^2).
  double zeta_offset = 0, anomaly_offset = 0;
  bool has_line = false;
  NormalLine line;  // along the normal through P (height anomalies, anomalies, geoid)
};

// Small, so that a formula inlined into the loop over a row keeps it in registers: the
// series are read through a pointer (series j at series[j * stride]; a point's array has
// stride 1, a row's values stride nx).
struct FieldAtPoint {
  const double* series = nullptr;
  std::size_t stride = 1;
  double GM_r = 0, GM_r2 = 0, GM_r3 = 0;       // GM/r, GM/r^2, GM/r^3 of the normal ellipsoid
  double gamma = 0;                            // normal gravity at the point, m/s^2
  double zeta_offset = 0, anomaly_offset = 0;  // RowReference's, for the nine elements
  bool pole = false;
  const RowReference* ref = nullptr;  // set by the row builders

  double S(int j) const { return series[static_cast<std::size_t>(j) * stride]; }
  double T0() const { return S(series_T); }
  double radial1() const { return S(series_radial1); }
  double radial2() const { return S(series_radial2); }
  double theta1() const { return S(series_theta1); }
  double theta2() const { return S(series_theta2); }
  double east1() const { return S(series_east1); }
  double east2() const { return S(series_east2); }
};

}  // namespace quendrill
