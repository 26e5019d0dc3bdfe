// The lumped coefficients of rows (FourierRow) as a visitor of legendre_sweep: for every
// order m and every lane the sums over the degree n >= 2 of
//   q C Pbar, q (n+1) C Pbar, q (n+1)(n+2) C Pbar, q C dPbar, q C d2Pbar, q (n+1) C dPbar
// (series T, radial1, radial2, theta1, theta2, radial_theta1) and the same with S,
// q = (a/r)^n, in ascending n; only those of the visitor's set, so that a row pays for the
// derivatives its elements need and no more. Every sum is formed by the same operations
// whichever others are formed with it: a row's series have the same bits for every set.
//
// Each sum is formed in two halves, the terms of even n and those of odd n, each in
// ascending n, and the two added when the order ends: two independent chains of
// additions instead of one.
//
// Mirrored rows: the functions at -t (the parallel at -phi) are those at t times
// (-1)^(n-m), their first derivative times -(-1)^(n-m), exactly in floating point (the
// sweep's operations are odd or even in t and rounding is symmetric), and a parallel at
// -phi of the same height has the same radius, so the same q. The halves of a row at -t
// are therefore +-(-1)^m those at t, and its sum s (E - O) + 0 with s = (-1)^m (first
// derivatives: -(-1)^m): the bits of a pass of its own (the + 0 gives a zero sum the sign
// a sum of its own has), for the price of one subtraction per order.
//
// The row builder compiles it for several instruction sets; a test compiles it for the
// baseline to compare the bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/FieldAtPoint.hpp"
#include "core/ReducedModel.hpp"
#include "engine/StableLegendre.hpp"

namespace quendrill {

// The series summed over the degree (the others follow from them per order).
inline constexpr SeriesMask summed_mask =
    series_bit(series_T) | series_bit(series_radial1) | series_bit(series_radial2) |
    series_bit(series_theta1) | series_bit(series_theta2) | series_bit(series_radial_theta1);

// The five sums of the console program's elements: the two east series follow from them.
inline constexpr int summed_series = 5;
inline constexpr SeriesMask console_sums = summed_mask & ~series_bit(series_radial_theta1);

// The highest derivative of the Legendre functions a set of sums reads.
constexpr int derivatives_of(SeriesMask sums) {
  if (sums & series_bit(series_theta2)) return 2;
  if (sums & (series_bit(series_theta1) | series_bit(series_radial_theta1))) return 1;
  return 0;
}

// The sums of one order for every lane, written to the rows when the order ends. Sums is a
// subset of summed_mask; out[2 (l K + j)] is A of the j-th series of Sums (in slot order)
// of lane l, [.. + 1] its B, K the number of series; mirror_out the same for the rows at -t.
template <SeriesMask Sums, bool Mirror = false>
struct LumpedSumsOf {
  static_assert(Sums != 0 && (Sums & ~summed_mask) == 0);
  static constexpr int K = std::popcount(Sums);
  static constexpr int derivatives = derivatives_of(Sums);
  // Position of series s among the sums.
  static constexpr int slot(int s) { return std::popcount(Sums & (series_bit(s) - 1)); }
  static constexpr bool has(int s) { return (Sums & series_bit(s)) != 0; }

  const ColumnTables& tab;
  const double* cs_model;  // order-major (C, S) pairs
  const double* q;         // q[lanes n + l] = (a/r)^n of lane l
  double* const* out;
  double* const* mirror_out = nullptr;
  const double* cs = nullptr;
  int m = 0;
  Lanes eC[K]{}, eS[K]{};  // terms of even n
  Lanes oC[K]{}, oS[K]{};  // terms of odd n

  [[gnu::always_inline]] void begin(int order) {
    m = order;
    cs = cs_model + 2 * (tab.column_start(m) - static_cast<std::size_t>(m));
    for (int j = 0; j < K; ++j) eC[j] = eS[j] = oC[j] = oS[j] = Lanes{};
  }
  [[gnu::always_inline]] void term(int n, const Lanes& P, const Lanes& D, const Lanes& E) {
    if (n & 1) {
      term_of<true>(n, P, D, E);
    } else {
      term_of<false>(n, P, D, E);
    }
  }
  // Adds c, s to the half of sum j that takes the terms of n's parity.
  template <bool Odd>
  [[gnu::always_inline]] void add(int j, const Lanes& c, const Lanes& s) {
    if constexpr (Odd) {
      oC[j] += c, oS[j] += s;
    } else {
      eC[j] += c, eS[j] += s;
    }
  }
  template <bool Odd>
  [[gnu::always_inline]] void term_of(int n, const Lanes& P, const Lanes& D, const Lanes& E) {
    const double C = cs[2 * n], S = cs[2 * n + 1];
    Lanes qn;  // unaligned load: the clones may assume more alignment than the allocation has
    std::memcpy(&qn, q + static_cast<std::size_t>(legendre_lanes) * n, sizeof qn);
    constexpr bool values = has(series_T) || has(series_radial1) || has(series_radial2);
    const double n1 = n + 1.0;
    if constexpr (values) {
      const Lanes x = qn * P;
      const Lanes c0 = C * x, s0 = S * x;
      if constexpr (has(series_T)) add<Odd>(slot(series_T), c0, s0);
      if constexpr (has(series_radial1) || has(series_radial2)) {
        const Lanes c1 = n1 * c0, s1 = n1 * s0;
        if constexpr (has(series_radial1)) add<Odd>(slot(series_radial1), c1, s1);
        if constexpr (has(series_radial2)) {
          const double n2 = n + 2.0;
          add<Odd>(slot(series_radial2), n2 * c1, n2 * s1);
        }
      }
    }
    if constexpr (has(series_theta1) || has(series_radial_theta1)) {
      const Lanes xd = qn * D;
      const Lanes cd = C * xd, sd = S * xd;
      if constexpr (has(series_theta1)) add<Odd>(slot(series_theta1), cd, sd);
      if constexpr (has(series_radial_theta1)) {
        add<Odd>(slot(series_radial_theta1), n1 * cd, n1 * sd);
      }
    }
    if constexpr (has(series_theta2)) {
      const Lanes xe = qn * E;
      add<Odd>(slot(series_theta2), C * xe, S * xe);
    }
  }
  [[gnu::always_inline]] void end(int order) {
    Lanes A[K], B[K], mA[Mirror ? K : 1], mB[Mirror ? K : 1];
    for (int j = 0; j < K; ++j) A[j] = eC[j] + oC[j], B[j] = eS[j] + oS[j];
    if constexpr (Mirror) {
      // (-1)^m for the values and second derivatives, the opposite for the first.
      const double values = (order & 1) ? -1.0 : 1.0;
      for (int s = 0; s < series_count; ++s) {
        if (!has(s)) continue;
        const bool first = s == series_theta1 || s == series_radial_theta1;
        const double sign = first ? -values : values;
        const int j = slot(s);
        mA[j] = (sign * (eC[j] - oC[j])) + 0.0;
        mB[j] = (sign * (eS[j] - oS[j])) + 0.0;
      }
    }
    for (int l = 0; l < legendre_lanes; ++l)
      for (int j = 0; j < K; ++j) {
        out[2 * (l * K + j)][order] = A[j][l];
        out[2 * (l * K + j) + 1][order] = B[j][l];
        if constexpr (Mirror) {
          mirror_out[2 * (l * K + j)][order] = mA[j][l];
          mirror_out[2 * (l * K + j) + 1][order] = mB[j][l];
        }
      }
  }
};
using LumpedSums = LumpedSumsOf<console_sums>;

// The model's (C, S) pairs in the order of the sweep: (n,m) at 2 (column_start(m) + n - m),
// zeros below degree n_min (2 for a gravity field: degree 0 enters as dC00, degree 1
// vanishes in a geocentric frame).
// pool (optional): the threads that share the work.
std::vector<double> order_major_coefficients(const ReducedModel& model, const ColumnTables& tab,
                                             int n_min = 2, ThreadPool* pool = nullptr);

// The arguments of a lane for the geocentric latitude phi_deg: t = sin(phi), u = cos(phi);
// at a pole (cos phi below pole_cos_phi) exactly t = +-1, u = 0. Returns whether at a pole.
bool lane_arguments(double phi_deg, double& t, double& u);

// q[lanes n + lane] = (a/r)^n = exp(n ln(a/r)) for n = 0..N.
void radial_factors(double a, double r, int N, int lane, double* q);

}  // namespace quendrill
