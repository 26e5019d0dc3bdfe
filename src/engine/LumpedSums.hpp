// The lumped coefficients of rows (FourierRow) as a visitor of legendre_sweep: for every
// order m and every lane the sums over the degree n >= 2 of
//   q C Pbar, q (n+1) C Pbar, q (n+1)(n+2) C Pbar, q C dPbar, q C d2Pbar [, q (n+1) C dPbar]
// and the same with S, q = (a/r)^n, in ascending n. The row builder compiles it for several
// instruction sets; a test compiles it for the baseline to compare the bits.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/ReducedModel.hpp"
#include "engine/StableLegendre.hpp"

namespace quendrill {

// Series summed over the degree for the console program's elements; the two east series
// follow from them per order. A sixth, q (n+1) C dPbar (series_radial_theta1), serves the
// mixed gradients; a row of surface heights (topography) sums q C Pbar alone.
inline constexpr int summed_series = 5;

// The sums of one order for every lane, written to the rows when the order ends. K = 1:
// series_T only; K = 5: T, radial1, radial2, theta1, theta2; K = 6: and radial_theta1.
template <int K>
struct LumpedSumsOf {
  static_assert(K == 1 || K == 5 || K == 6);
  const ColumnTables& tab;
  const double* cs_model;  // order-major (C, S) pairs
  const double* q;         // q[lanes n + l] = (a/r)^n of lane l
  double* const* out;      // out[2 (l K + j)] = A_j of lane l, [.. + 1] = B_j
  const double* cs = nullptr;
  Lanes aC[K]{}, aS[K]{};
  [[gnu::always_inline]] void begin(int m) {
    cs = cs_model + 2 * (tab.column_start(m) - static_cast<std::size_t>(m));
    for (int j = 0; j < K; ++j) aC[j] = aS[j] = Lanes{};
  }
  [[gnu::always_inline]] void term(int n, const Lanes& P, const Lanes& D, const Lanes& E) {
    const double C = cs[2 * n], S = cs[2 * n + 1];
    Lanes qn;  // unaligned load: the clones may assume more alignment than the allocation has
    std::memcpy(&qn, q + static_cast<std::size_t>(legendre_lanes) * n, sizeof qn);
    const Lanes x = qn * P;
    const Lanes c0 = C * x, s0 = S * x;
    aC[0] += c0, aS[0] += s0;
    if constexpr (K >= 5) {
      const double n1 = n + 1.0, n2 = n + 2.0;
      const Lanes c1 = n1 * c0, s1 = n1 * s0;
      aC[1] += c1, aS[1] += s1;
      aC[2] += n2 * c1, aS[2] += n2 * s1;
      const Lanes xd = qn * D;
      const Lanes cd = C * xd, sd = S * xd;
      aC[3] += cd, aS[3] += sd;
      const Lanes xe = qn * E;
      aC[4] += C * xe, aS[4] += S * xe;
      if constexpr (K == 6) aC[5] += n1 * cd, aS[5] += n1 * sd;
    }
  }
  [[gnu::always_inline]] void end(int m) {
    for (int l = 0; l < legendre_lanes; ++l)
      for (int j = 0; j < K; ++j) {
        out[2 * (l * K + j)][m] = aC[j][l];
        out[2 * (l * K + j) + 1][m] = aS[j][l];
      }
  }
};
using LumpedSums = LumpedSumsOf<summed_series>;

// The model's (C, S) pairs in the order of the sweep: (n,m) at 2 (column_start(m) + n - m),
// zeros below degree n_min (2 for a gravity field: degree 0 enters as dC00, degree 1
// vanishes in a geocentric frame).
std::vector<double> order_major_coefficients(const ReducedModel& model, const ColumnTables& tab,
                                             int n_min = 2);

// The arguments of a lane for the geocentric latitude phi_deg: t = sin(phi), u = cos(phi);
// at a pole (cos phi below pole_cos_phi) exactly t = +-1, u = 0. Returns whether at a pole.
bool lane_arguments(double phi_deg, double& t, double& u);

// q[lanes n + lane] = (a/r)^n = exp(n ln(a/r)) for n = 0..N.
void radial_factors(double a, double r, int N, int lane, double* q);

}  // namespace quendrill
