// The lumped coefficients of rows (FourierRow) as a visitor of legendre_sweep: for every
// order m and every lane the sums over the degree n >= 2 of
//   q C Pbar, q (n+1) C Pbar, q (n+1)(n+2) C Pbar, q C dPbar, q C d2Pbar
// and the same with S, q = (a/r)^n, in ascending n. The row builder compiles it for several
// instruction sets; a test compiles it for the baseline to compare the bits.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/ReducedModel.hpp"
#include "engine/StableLegendre.hpp"

namespace quendrill {

// Series summed over the degree; the two east series follow from them per order.
inline constexpr int summed_series = 5;

// The sums of one order for every lane, written to the rows when the order ends.
struct LumpedSums {
  const ColumnTables& tab;
  const double* cs_model;  // order-major (C, S) pairs, 0 below degree 2
  const double* q;         // q[lanes n + l] = (a/r)^n of lane l
  double* const* out;      // out[2 (l summed_series + j)] = A_j of lane l, [.. + 1] = B_j
  const double* cs = nullptr;
  Lanes aC[summed_series]{}, aS[summed_series]{};
  [[gnu::always_inline]] void begin(int m) {
    cs = cs_model + 2 * (tab.column_start(m) - static_cast<std::size_t>(m));
    for (int j = 0; j < summed_series; ++j) aC[j] = aS[j] = Lanes{};
  }
  [[gnu::always_inline]] void term(int n, const Lanes& P, const Lanes& D, const Lanes& E) {
    const double C = cs[2 * n], S = cs[2 * n + 1];
    const double n1 = n + 1.0, n2 = n + 2.0;
    Lanes qn;  // unaligned load: the clones may assume more alignment than the allocation has
    std::memcpy(&qn, q + static_cast<std::size_t>(legendre_lanes) * n, sizeof qn);
    const Lanes x = qn * P;
    const Lanes c0 = C * x, s0 = S * x;
    aC[0] += c0, aS[0] += s0;
    const Lanes c1 = n1 * c0, s1 = n1 * s0;
    aC[1] += c1, aS[1] += s1;
    aC[2] += n2 * c1, aS[2] += n2 * s1;
    const Lanes xd = qn * D;
    aC[3] += C * xd, aS[3] += S * xd;
    const Lanes xe = qn * E;
    aC[4] += C * xe, aS[4] += S * xe;
  }
  [[gnu::always_inline]] void end(int m) {
    for (int l = 0; l < legendre_lanes; ++l)
      for (int j = 0; j < summed_series; ++j) {
        out[2 * (l * summed_series + j)][m] = aC[j][l];
        out[2 * (l * summed_series + j) + 1][m] = aS[j][l];
      }
  }
};

// The model's (C, S) pairs in the order of the sweep: (n,m) at 2 (column_start(m) + n - m),
// zeros below degree 2.
std::vector<double> order_major_coefficients(const ReducedModel& model, const ColumnTables& tab);

// The arguments of a lane for the geocentric latitude phi_deg: t = sin(phi), u = cos(phi);
// at a pole (cos phi below pole_cos_phi) exactly t = +-1, u = 0. Returns whether at a pole.
bool lane_arguments(double phi_deg, double& t, double& u);

// q[lanes n + lane] = (a/r)^n = exp(n ln(a/r)) for n = 0..N.
void radial_factors(double a, double r, int N, int lane, double* q);

}  // namespace quendrill
