// Fully normalized associated Legendre functions Pbar(n,m)(t), t = cos(theta), theta = the
// geocentric colatitude, with dPbar/dtheta and d2Pbar/dtheta2 (per rad, per rad^2), for
// 0 <= m <= n <= N and any N, accurate at every latitude. Several colatitudes are evaluated
// at once, one per lane of a vector; every lane follows exactly the arithmetic of a scalar
// evaluation, so a value does not depend on the other lanes, on the vector width or on
// the instruction set.
//
// Normalization (geodetic, 4 pi, no (-1)^m phase) as in Legendre.hpp: sum_m Pbar(n,m)^2 =
// 2n+1, Pbar(1,1) = +sqrt(3) u with u = sin(theta) >= 0.
//
// Orders are visited one after the other, m = 0..N, degrees ascending inside an order
// (Holmes & Featherstone 2002, J. Geod. 76:279-299, eqs. 11-13):
//   sectorial  Pbar(m,m) = s_m u Pbar(m-1,m-1),  s_1 = sqrt(3), s_m = sqrt((2m+1)/(2m))
//   column     Pbar(n,m) = alpha t Pbar(n-1,m) - beta Pbar(n-2,m),
//              alpha = sqrt((2n-1)(2n+1) / ((n-m)(n+m))),
//              beta  = sqrt((2n+1)(n+m-1)(n-m-1) / ((2n-3)(n-m)(n+m))).
// The derivatives come from the same column recursion differentiated with respect to theta
// (dt/dtheta = -u, du/dtheta = t), so nothing is divided by u and the poles (u = 0) give
// the exact limits:
//   dP(n)  = alpha (t dP(n-1) - u P(n-1)) - beta dP(n-2)
//   d2P(n) = alpha (t (d2P(n-1) - P(n-1)) - 2u dP(n-1)) - beta d2P(n-2)
// seeded by Pbar(m,m) = c_m u^m, c_m = s_1 ... s_m:
//   dPbar(m,m)  = m t s_m Pbar(m-1,m-1)
//   d2Pbar(m,m) = m (m-1) t^2 s_m s_(m-1) Pbar(m-2,m-2) - m Pbar(m,m).
//
// Extended range (Fukushima 2012, J. Geod. 86:271-285, "X-numbers"): the sectorial values
// fall far below the smallest double (Pbar(2190,2190) is about 1e-3870 at 89 degrees of
// latitude). Every lane carries an exponent index i, the values being x 2^(960 i); a
// sectorial value below 2^-480 is scaled up by 2^960, and inside a column the values, which
// only grow there, are scaled back by 2^-960 once they pass 2^480, until i = 0. Values whose
// index is still negative lie below 2^-420 and are handed to the visitor as 0: they are more
// than 120 orders of magnitude below the values that matter in any sum over the degree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace quendrill {

// Number of colatitudes evaluated together.
inline constexpr int legendre_lanes = 8;
// One double per lane.
using Lanes = double __attribute__((vector_size(legendre_lanes * sizeof(double))));

// The recursion coefficients of one degree limit N, laid out order by order.
class ThreadPool;

class ColumnTables {
 public:
  // pool (optional): the threads that share the construction.
  explicit ColumnTables(int N, ThreadPool* pool = nullptr);
  int degree() const { return N_; }
  // Position of (n,m) in an order-major triangle: the orders follow one another, each
  // holding degrees m..N (column_start(m) + n - m).
  std::size_t column_start(int m) const {
    const auto M = static_cast<std::size_t>(m);
    return M * static_cast<std::size_t>(N_ + 1) - M * (M - (M > 0 ? 1 : 0)) / 2;
  }
  // Number of entries of an order-major triangle of degree N.
  std::size_t size() const { return column_start(N_ + 1); }
  // (alpha, beta) of (n,m) at [2k], [2k+1] with k = n - m; the entry n = m holds zeros.
  const double* column(int m) const { return ab_.data() + 2 * column_start(m); }
  // s_m of the sectorial recursion (s_0 = 1).
  double sectorial(int m) const { return s_[static_cast<std::size_t>(m)]; }

  // The tables of degree limit N, built once and shared while anyone holds them.
  static std::shared_ptr<const ColumnTables> of_degree(int N, ThreadPool* pool = nullptr);

 private:
  int N_;
  std::vector<double> ab_;
  std::vector<double> s_;
};

namespace legendre_detail {

inline constexpr double x_big = 0x1p+960;
inline constexpr double x_big_inv = 0x1p-960;
inline constexpr double x_high = 0x1p+480;
inline constexpr double x_low = 0x1p-480;

static_assert(legendre_lanes == 8, "the reductions below shuffle eight lanes");

// Smallest (largest) value over the lanes, by three shuffles.
template <bool largest>
[[gnu::always_inline]] inline void keep(Lanes& a, const Lanes& b) {
  a = (largest ? a > b : a < b) ? a : b;
}
template <bool largest>
[[gnu::always_inline]] inline double lane_extreme(const Lanes& x) {
  Lanes a = x;
  keep<largest>(a, __builtin_shufflevector(a, a, 4, 5, 6, 7, 0, 1, 2, 3));
  keep<largest>(a, __builtin_shufflevector(a, a, 2, 3, 0, 1, 6, 7, 4, 5));
  keep<largest>(a, __builtin_shufflevector(a, a, 1, 0, 3, 2, 5, 4, 7, 6));
  return a[0];
}
[[gnu::always_inline]] inline double lane_min(const Lanes& x) { return lane_extreme<false>(x); }
[[gnu::always_inline]] inline double lane_max(const Lanes& x) { return lane_extreme<true>(x); }

// Steps of the column recursion between two checks of the extended range. In that many
// steps a value grows by less than 2^56, so nothing overflows; a lane that comes back into
// the range of doubles inside a block contributes from the next block on, its values in
// between lying below 2^-420.
inline constexpr int x_block = 8;

}  // namespace legendre_detail

// Evaluates the functions of every order m = 0..N of the tables for the lanes' arguments
// t = cos(theta) and u = sin(theta) (u = 0 exactly at a pole, otherwise u >= 1e-9) and
// hands them to the visitor, one order after the other:
//   visit.begin(m);
//   visit.term(n, P, dP, d2P) for n = m, m+1, ..., N;   // Lanes, values below 2^-420 as 0
//   visit.end(m);
// Derivs (0, 1 or 2) is the highest derivative computed; the others are handed over as 0.
// The values do not depend on it: P is computed from P alone, dP from P and dP, so a sweep
// with fewer derivatives gives the same bits for those it computes. Checks nothing.
template <int Derivs = 2, class Visitor>
[[gnu::always_inline]] inline void legendre_sweep(const ColumnTables& tab, const Lanes& t,
                                                  const Lanes& u, Visitor& visit) {
  static_assert(Derivs >= 0 && Derivs <= 2);
  constexpr bool d1 = Derivs >= 1, d2 = Derivs >= 2;
  using namespace legendre_detail;
  const int N = tab.degree();
  const Lanes zero{};
  const Lanes one = zero + 1.0;
  const Lanes big = zero + x_big;
  const Lanes big_inv = zero + x_big_inv;
  const Lanes tt = t * t;
  // Pbar(m-1,m-1) and Pbar(m-2,m-2) with their exponent indices.
  Lanes R1 = one, i1 = zero, R2 = one, i2 = zero;
  for (int m = 0; m <= N; ++m) {
    Lanes R = one, iR = zero;
    if (m > 0) {
      R = (tab.sectorial(m) * u) * R1;  // never negative: u >= 0
      iR = i1;
      const auto low = (R < x_low) & (R != 0.0);
      R = low ? R * big : R;
      iR = low ? iR - 1.0 : iR;
    }
    Lanes P = R, D = zero, E = zero;
    if (d1 && m >= 1) {
      const Lanes R1a = (i1 > iR) ? R1 * big : R1;
      D = ((m * tab.sectorial(m)) * t) * R1a;
      if (d2) E = -(static_cast<double>(m) * R);
    }
    if (d2 && m >= 2) {
      const Lanes R2a = (i2 > iR) ? R2 * big : R2;
      const double k =
          (static_cast<double>(m) * (m - 1)) * (tab.sectorial(m) * tab.sectorial(m - 1));
      E = ((k * tt) * R2a) - static_cast<double>(m) * R;
    }

    visit.begin(m);
    const double* ab = tab.column(m) - 2 * static_cast<std::ptrdiff_t>(m);  // ab[2n], ab[2n+1]
    Lanes P1 = P, D1 = D, E1 = E, P2 = zero, D2 = zero, E2 = zero, ie = iR;
    int n = m;
    if (lane_min(ie) < 0) {
      // Some lanes below the range of doubles: they contribute 0 until they come back.
      const auto on = ie >= 0.0;
      if (lane_max(ie) >= 0) visit.term(n, on ? P1 : zero, on ? D1 : zero, on ? E1 : zero);
      for (++n; n <= N;) {
        const auto in = ie >= 0.0;
        const bool none_in = lane_max(ie) < 0;
        for (const int block_end = std::min(N, n + x_block - 1); n <= block_end; ++n) {
          const double a = ab[2 * n], b = ab[2 * n + 1];
          const Lanes at = a * t, au = a * u;
          P = (at * P1) - (b * P2);
          if (d1) D = ((at * D1) - (au * P1)) - (b * D2);
          if (d2) E = ((at * (E1 - P1)) - ((au + au) * D1)) - (b * E2);
          if (!none_in) visit.term(n, in ? P : zero, in ? D : zero, in ? E : zero);
          P2 = P1, D2 = D1, E2 = E1, P1 = P, D1 = D, E1 = E;
        }
        const auto up = (ie < 0.0) & ((P1 >= x_high) | (P1 <= -x_high));
        const Lanes f = up ? big_inv : one;
        P1 = P1 * f, P2 = P2 * f;
        if (d1) D1 = D1 * f, D2 = D2 * f;
        if (d2) E1 = E1 * f, E2 = E2 * f;
        ie = up ? ie + 1.0 : ie;
        if (lane_min(ie) >= 0) break;
      }
    } else {
      visit.term(n, P1, D1, E1);
      ++n;
    }
    for (; n <= N; ++n) {
      const double a = ab[2 * n], b = ab[2 * n + 1];
      const Lanes at = a * t, au = a * u;
      P = (at * P1) - (b * P2);
      if (d1) D = ((at * D1) - (au * P1)) - (b * D2);
      if (d2) E = ((at * (E1 - P1)) - ((au + au) * D1)) - (b * E2);
      visit.term(n, P, D, E);
      P2 = P1, D2 = D1, E2 = E1, P1 = P, D1 = D, E1 = E;
    }
    visit.end(m);
    R2 = R1, i2 = i1, R1 = R, i1 = iR;
  }
}

}  // namespace quendrill
