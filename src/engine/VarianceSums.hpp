// The commission errors of a row as a visitor of legendre_sweep. For coefficients with
// uncorrelated standard deviations sigma_C(n,m), sigma_S(n,m), a functional linear in them,
//   f = sum_nm K(n,m) (C cos m lambda + S sin m lambda)       (or C sin - S cos),
// has the variance (variance propagation; Barthelmes 2013, GFZ STR 09/02, sec. 4)
//   sigma_f^2 = sum_m P_m cos^2 m lambda + Q_m sin^2 m lambda  (P, Q swapped for the second),
//   P_m = sum_n K(n,m)^2 sigma_C^2,  Q_m = sum_n K(n,m)^2 sigma_S^2.
// The visitor sums P_m and Q_m for every order and lane, for the kernels (q = (a/r)^n,
// without the row's factors GM/r^k and 1/gamma):
//   var_T        q Pbar                         var_radial2  q (n+1)(n+2) Pbar
//   var_radial1  q (n+1) Pbar                   var_xx       q (d2Pbar - (n+1) Pbar)
//   var_anomaly  q (n-1) Pbar                   var_yy       q ((t dPbar - m^2 Pbar/u)/u - (n+1)
//   Pbar) var_theta1   q dPbar                        var_xz       q (n+2) dPbar var_east1    q m
//   Pbar/u                     var_yz       q (n+2) m Pbar/u var_xy       q (m/u)(dPbar - (t/u)
//   Pbar)
// (t = cos theta, u = sin theta, derivatives by the colatitude). At a pole the kernels with
// 1/u take their limits: m Pbar/u -> dPbar for m = 1 (0 otherwise), the xy kernel -> d2Pbar
// for m = 2 (0 otherwise), and var_yy -> -(var_xx + var_radial2) kernels (Laplace).
#pragma once

#include <cstring>

#include "core/FieldAtPoint.hpp"
#include "engine/StableLegendre.hpp"

namespace quendrill {

struct VarianceSums {
  const ColumnTables& tab;
  const double* var_model;  // order-major (sigma_C^2, sigma_S^2) pairs
  const double* q;          // q[lanes n + l] = (a/r)^n of lane l
  Lanes t, u;               // cos and sin of the colatitude; u = 0 at a pole
  SeriesMask series;        // the variance series wanted
  // out[2 (l variance_series + v)][m] = P_m of series first_variance_series + v in lane l,
  // [.. + 1] = Q_m.
  double* const* out;
  const double* var = nullptr;
  int m = 0;
  Lanes inv_u{}, at_pole{};
  Lanes aP[variance_series]{}, aQ[variance_series]{};

  bool wants(int s) const { return (series & series_bit(s)) != 0; }

  [[gnu::always_inline]] void begin(int order) {
    m = order;
    var = var_model + 2 * (tab.column_start(m) - static_cast<std::size_t>(m));
    for (int v = 0; v < variance_series; ++v) aP[v] = aQ[v] = Lanes{};
    const Lanes zero{};
    at_pole = (u == 0.0) ? zero + 1.0 : zero;
    inv_u = (u == 0.0) ? zero : 1.0 / u;
  }

  [[gnu::always_inline]] void add(int s, const Lanes& K, double sc, double ss) {
    const Lanes K2 = K * K;
    aP[s - first_variance_series] += sc * K2;
    aQ[s - first_variance_series] += ss * K2;
  }

  [[gnu::always_inline]] void term(int n, const Lanes& P, const Lanes& D, const Lanes& E) {
    const double sc = var[2 * n], ss = var[2 * n + 1];
    if (sc == 0.0 && ss == 0.0) return;
    Lanes qn;
    std::memcpy(&qn, q + static_cast<std::size_t>(legendre_lanes) * n, sizeof qn);
    const Lanes zero{};
    const bool pole_m1 = m == 1, pole_m2 = m == 2;
    const Lanes qP = qn * P, qD = qn * D, qE = qn * E;
    const Lanes east = (at_pole != 0.0) ? (pole_m1 ? qD : zero) : (m * qP) * inv_u;
    const double n1 = n + 1.0;
    if (wants(series_var_T)) add(series_var_T, qP, sc, ss);
    if (wants(series_var_radial1)) add(series_var_radial1, n1 * qP, sc, ss);
    if (wants(series_var_anomaly)) add(series_var_anomaly, (n - 1.0) * qP, sc, ss);
    if (wants(series_var_theta1)) add(series_var_theta1, qD, sc, ss);
    if (wants(series_var_east1)) add(series_var_east1, east, sc, ss);
    if (wants(series_var_radial2)) add(series_var_radial2, (n1 * (n + 2.0)) * qP, sc, ss);
    const Lanes Kxx = qE - n1 * qP;
    if (wants(series_var_xx)) add(series_var_xx, Kxx, sc, ss);
    if (wants(series_var_yy)) {
      const Lanes general =
          (((t * qD) - ((static_cast<double>(m) * m) * qP) * inv_u) * inv_u) - n1 * qP;
      const Lanes limit = -(Kxx + (n1 * (n + 2.0)) * qP);
      add(series_var_yy, (at_pole != 0.0) ? limit : general, sc, ss);
    }
    if (wants(series_var_xz)) add(series_var_xz, (n + 2.0) * qD, sc, ss);
    if (wants(series_var_yz)) add(series_var_yz, (n + 2.0) * east, sc, ss);
    if (wants(series_var_xy)) {
      const Lanes general = (m * inv_u) * (qD - (t * inv_u) * qP);
      add(series_var_xy, (at_pole != 0.0) ? (pole_m2 ? qE : zero) : general, sc, ss);
    }
  }

  [[gnu::always_inline]] void end(int order) {
    for (int l = 0; l < legendre_lanes; ++l)
      for (int v = 0; v < variance_series; ++v) {
        if (!wants(first_variance_series + v)) continue;
        out[2 * (l * variance_series + v)][order] = aP[v][l];
        out[2 * (l * variance_series + v) + 1][order] = aQ[v][l];
      }
  }
};

}  // namespace quendrill
