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

// The sectorial values Pbar(m-1,m-1) and Pbar(m-2,m-2) of one lane group with their
// exponent indices, carried from one order to the next.
struct SectorialState {
  Lanes R1 = Lanes{} + 1.0, i1{}, R2 = Lanes{} + 1.0, i2{};
};

// The column recursion of one order for one lane group, between two degrees.
struct ColumnRun {
  Lanes P1, D1, E1, P2, D2, E2;  // the functions at n - 1 and n - 2
  Lanes R, iR;                   // Pbar(m,m) and its exponent index
  int n;                         // the next degree
};

namespace legendre_detail {

// One degree of the column recursion: the functions at run.n, handed to the visitor.
template <int Derivs, class Visitor>
[[gnu::always_inline]] inline void column_step(const double* ab, const Lanes& t, const Lanes& u,
                                               ColumnRun& c, Visitor& visit) {
  constexpr bool d1 = Derivs >= 1, d2 = Derivs >= 2;
  const int n = c.n;
  const double a = ab[2 * n], b = ab[2 * n + 1];
  const Lanes at = a * t, au = a * u;
  const Lanes P = (at * c.P1) - (b * c.P2);
  Lanes D{}, E{};
  if (d1) D = ((at * c.D1) - (au * c.P1)) - (b * c.D2);
  if (d2) E = ((at * (c.E1 - c.P1)) - ((au + au) * c.D1)) - (b * c.E2);
  visit.term(n, P, D, E);
  c.P2 = c.P1, c.D2 = c.D1, c.E2 = c.E1, c.P1 = P, c.D1 = D, c.E1 = E;
  c.n = n + 1;
}

// Begins order m: the sectorial seeds from `state`, visit.begin(m), and the degrees while
// some lanes are below the range of doubles. The run continues at c.n with every lane in
// range (or c.n = N + 1).
template <int Derivs, class Visitor>
[[gnu::always_inline]] inline ColumnRun column_start(const ColumnTables& tab, int m, const Lanes& t,
                                                     const Lanes& u, const SectorialState& state,
                                                     Visitor& visit) {
  constexpr bool d1 = Derivs >= 1, d2 = Derivs >= 2;
  const int N = tab.degree();
  const Lanes zero{};
  const Lanes one = zero + 1.0;
  const Lanes big = zero + x_big;
  const Lanes big_inv = zero + x_big_inv;
  const Lanes &R1 = state.R1, &i1 = state.i1, &R2 = state.R2, &i2 = state.i2;
  Lanes R = one, iR = zero;
  if (m > 0) {
    R = (tab.sectorial(m) * u) * R1;  // never negative: u >= 0
    iR = i1;
    const auto low = (R < x_low) & (R != 0.0);
    R = low ? R * big : R;
    iR = low ? iR - 1.0 : iR;
  }
  Lanes D = zero, E = zero;
  if (d1 && m >= 1) {
    const Lanes R1a = (i1 > iR) ? R1 * big : R1;
    D = ((m * tab.sectorial(m)) * t) * R1a;
    if (d2) E = -(static_cast<double>(m) * R);
  }
  if (d2 && m >= 2) {
    const Lanes R2a = (i2 > iR) ? R2 * big : R2;
    const double k = (static_cast<double>(m) * (m - 1)) * (tab.sectorial(m) * tab.sectorial(m - 1));
    E = ((k * (t * t)) * R2a) - static_cast<double>(m) * R;
  }

  visit.begin(m);
  const double* ab = tab.column(m) - 2 * static_cast<std::ptrdiff_t>(m);  // ab[2n], ab[2n+1]
  ColumnRun c{R, D, E, zero, zero, zero, R, iR, m};
  Lanes ie = iR;
  if (lane_min(ie) < 0) {
    // Some lanes below the range of doubles: they contribute 0 until they come back.
    const auto on = ie >= 0.0;
    if (lane_max(ie) >= 0) visit.term(m, on ? c.P1 : zero, on ? c.D1 : zero, on ? c.E1 : zero);
    c.n = m + 1;
    while (c.n <= N) {
      const auto in = ie >= 0.0;
      struct Masked {
        Visitor& visit;
        decltype(in) on;
        bool none;
        [[gnu::always_inline]] void term(int n, const Lanes& P, const Lanes& D, const Lanes& E) {
          const Lanes zero{};
          if (!none) visit.term(n, on ? P : zero, on ? D : zero, on ? E : zero);
        }
      } masked{visit, in, lane_max(ie) < 0};
      for (const int block_end = std::min(N, c.n + x_block - 1); c.n <= block_end;)
        column_step<Derivs>(ab, t, u, c, masked);
      const auto up = (ie < 0.0) & ((c.P1 >= x_high) | (c.P1 <= -x_high));
      const Lanes f = up ? big_inv : one;
      c.P1 = c.P1 * f, c.P2 = c.P2 * f;
      if (d1) c.D1 = c.D1 * f, c.D2 = c.D2 * f;
      if (d2) c.E1 = c.E1 * f, c.E2 = c.E2 * f;
      ie = up ? ie + 1.0 : ie;
      if (lane_min(ie) >= 0) break;
    }
  } else {
    visit.term(m, c.P1, c.D1, c.E1);
    c.n = m + 1;
  }
  return c;
}

// Ends order m: visit.end(m), and the sectorial values kept for the next orders.
template <class Visitor>
[[gnu::always_inline]] inline void column_end(int m, const ColumnRun& c, SectorialState& state,
                                              Visitor& visit) {
  visit.end(m);
  state.R2 = state.R1, state.i2 = state.i1, state.R1 = c.R, state.i1 = c.iR;
}

}  // namespace legendre_detail

// Evaluates the functions of order m for the lanes' arguments t = cos(theta) and
// u = sin(theta) (u = 0 exactly at a pole, otherwise u >= 1e-9), the orders below m having
// gone through `state`, and hands them to the visitor:
//   visit.begin(m);
//   visit.term(n, P, dP, d2P) for n = m, m+1, ..., N;   // Lanes, values below 2^-420 as 0
//   visit.end(m);
// Derivs (0, 1 or 2) is the highest derivative computed; the others are handed over as 0.
// The values do not depend on it: P is computed from P alone, dP from P and dP, so a sweep
// with fewer derivatives gives the same bits for those it computes. Checks nothing.
template <int Derivs = 2, class Visitor>
[[gnu::always_inline]] inline void legendre_order(const ColumnTables& tab, int m, const Lanes& t,
                                                  const Lanes& u, SectorialState& state,
                                                  Visitor& visit) {
  static_assert(Derivs >= 0 && Derivs <= 2);
  using namespace legendre_detail;
  ColumnRun c = column_start<Derivs>(tab, m, t, u, state, visit);
  const double* ab = tab.column(m) - 2 * static_cast<std::ptrdiff_t>(m);
  while (c.n <= tab.degree()) column_step<Derivs>(ab, t, u, c, visit);
  column_end(m, c, state, visit);
}

// The same for two lane groups at once: their recursions, independent of each other, run
// side by side through the degrees both have in range, so that one's arithmetic fills the
// other's waits. Each group's values are those of legendre_order, bit for bit.
template <int Derivs = 2, class VisitorA, class VisitorB>
[[gnu::always_inline]] inline void legendre_order_pair(const ColumnTables& tab, int m,
                                                       const Lanes& tA, const Lanes& uA,
                                                       SectorialState& sA, VisitorA& vA,
                                                       const Lanes& tB, const Lanes& uB,
                                                       SectorialState& sB, VisitorB& vB) {
  static_assert(Derivs >= 0 && Derivs <= 2);
  using namespace legendre_detail;
  const int N = tab.degree();
  ColumnRun a = column_start<Derivs>(tab, m, tA, uA, sA, vA);
  ColumnRun b = column_start<Derivs>(tab, m, tB, uB, sB, vB);
  const double* ab = tab.column(m) - 2 * static_cast<std::ptrdiff_t>(m);
  while (a.n < b.n) column_step<Derivs>(ab, tA, uA, a, vA);
  while (b.n < a.n) column_step<Derivs>(ab, tB, uB, b, vB);
  while (a.n <= N) {
    column_step<Derivs>(ab, tA, uA, a, vA);
    column_step<Derivs>(ab, tB, uB, b, vB);
  }
  column_end(m, a, sA, vA);
  column_end(m, b, sB, vB);
}

// The functions of every order m = 0..N of the tables, one order after the other, for one
// lane group (see legendre_order).
template <int Derivs = 2, class Visitor>
[[gnu::always_inline]] inline void legendre_sweep(const ColumnTables& tab, const Lanes& t,
                                                  const Lanes& u, Visitor& visit) {
  SectorialState state;
  for (int m = 0; m <= tab.degree(); ++m) legendre_order<Derivs>(tab, m, t, u, state, visit);
}

// The same for `groups` lane groups at once (t[g], u[g], visit[g]; groups <= G): each order
// is evaluated for every group in turn, two groups side by side when Pairs, so that its
// recursion coefficients, and what the visitors read per order, are read from memory once
// for all groups while they are in the cache. A group's values are those of a sweep of its
// own, bit for bit. Each order gets a copy of visit[g]: a visitor keeps nothing from one
// order to the next.
template <int Derivs = 2, bool Pairs = true, int G, class Visitor>
[[gnu::always_inline]] inline void legendre_sweep_groups(const ColumnTables& tab,
                                                         const Lanes (&t)[G], const Lanes (&u)[G],
                                                         int groups, Visitor (&visit)[G]) {
  SectorialState state[G];
  for (int m = 0; m <= tab.degree(); ++m) {
    int g = 0;
    if constexpr (Pairs) {
      for (; g + 1 < groups; g += 2) {
        // Local copies, which the compiler keeps in registers through the order.
        const Lanes tA = t[g], uA = u[g], tB = t[g + 1], uB = u[g + 1];
        SectorialState sA = state[g], sB = state[g + 1];
        Visitor vA = visit[g], vB = visit[g + 1];
        legendre_order_pair<Derivs>(tab, m, tA, uA, sA, vA, tB, uB, sB, vB);
        state[g] = sA, state[g + 1] = sB;
      }
    }
    for (; g < groups; ++g) {
      const Lanes tg = t[g], ug = u[g];
      SectorialState sg = state[g];
      Visitor vg = visit[g];
      legendre_order<Derivs>(tab, m, tg, ug, sg, vg);
      state[g] = sg;
    }
  }
}

}  // namespace quendrill
