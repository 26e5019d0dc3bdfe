// The console program's synthesis at a point (RNTGRAVFDPNM), in its own order of
// evaluation, which fixes the rounding of its results:
//   for each degree n: the order sums D1..D5 over m = 0..n (order_term, add_order_term),
//   added into the sums over the degrees G1..G8 with q = (a/r)^n (add_degree_sums),
//   then the final scaling into the nine elements with the units of the element table.
// With A = C cos(m lambda) + S sin(m lambda):
//   D1 = sum A P,  D2 = sum A dP/dtheta,  D3 = sum m (C sin - S cos) P,  D4 = sum A d2P/dtheta2,
//   D5 = sum m^2 A P;   G1 = sum q D1, G2 = sum (n-1) q D1, G3 = sum (n+1) q D1,
//   G4 = sum q D2, G5 = sum q D3, G6 = sum (n+1)(n+2) q D1, G7 = sum q D4, G8 = sum q D5.
// The steps are templates over the value type (double for the scalar routine, a vector of
// lanes for the exact engine), so both perform the same operations.
#pragma once

#include "core/ConsoleVectors.hpp"

namespace quendrill {

// The steps below work on any structs with these members: OrderTerm<V>, DegreeSums<V> and
// DegreeTotals<V> for a value type V, or structs of the same shape whose members are
// vectors of lanes.

// The terms of order m shared by every sum of a degree (and, in the engine, by rows that
// share their longitudes).
template <class V>
struct OrderTerm {
  V A;   // C cos(m lambda) + S sin(m lambda)
  V Bm;  // m (C sin(m lambda) - S cos(m lambda))
  V Am;  // m^2 A
};
template <class Term, class V>
[[gnu::always_inline]] inline void order_term(Term& o, double C, double S, int m, const V& cm,
                                              const V& sm) {
  o.A = (C * cm) + (S * sm);
  o.Bm = static_cast<double>(m) * ((C * sm) - (S * cm));
  o.Am = static_cast<double>(m * m) * o.A;
}

template <class V>
struct DegreeSums {
  V D1{}, D2{}, D3{}, D4{}, D5{};
};
// One term (n,m): P, P1, P2 = Pbar(n,m) and its first and second colatitude derivatives.
template <class Sums, class Term, class V>
[[gnu::always_inline]] inline void add_order_term(Sums& s, const Term& o, const V& P, const V& P1,
                                                  const V& P2) {
  s.D1 = s.D1 + o.A * P;
  s.D2 = s.D2 + o.A * P1;
  s.D3 = s.D3 + o.Bm * P;
  s.D4 = s.D4 + o.A * P2;
  s.D5 = s.D5 + o.Am * P;
}

// The sums over the degrees, G[1..8] (G[0] unused).
template <class V>
struct DegreeTotals {
  V G[9]{};
};
template <class Totals, class Sums, class V>
[[gnu::always_inline]] inline void add_degree_sums(Totals& out, const Sums& s, int n, const V& q) {
  const V D1q = s.D1 * q;
  out.G[1] = out.G[1] + D1q;
  out.G[2] = out.G[2] + D1q * static_cast<double>(n - 1);
  out.G[3] = out.G[3] + D1q * static_cast<double>(n + 1);
  out.G[4] = out.G[4] + s.D2 * q;
  out.G[5] = out.G[5] + s.D3 * q;
  out.G[6] = out.G[6] + (D1q * static_cast<double>(n + 1)) * static_cast<double>(n + 2);
  out.G[7] = out.G[7] + s.D4 * q;
  out.G[8] = out.G[8] + s.D5 * q;
}
// At a pole the east-west deflection is the limit along the meridian lambda, from the
// order-1 terms with Pbar(n,1)/cos(phi) -> sign(t) dPbar(n,1)/dtheta: the term of degree n,
// with C1, S1 = C(n,1), S(n,1), cm1, sm1 = cos, sin(lambda), P_over_u = sign(t) dPbar(n,1).
template <class V>
[[gnu::always_inline]] inline V eta_pole_term(double C1, double S1, const V& cm1, const V& sm1,
                                              const V& P_over_u, const V& q) {
  return (((C1 * sm1) - (S1 * cm1)) * P_over_u) * q;
}

// cos phi below which a point counts as lying at a pole.
inline constexpr double pole_cos_phi = 1e-9;

// The sums of the synthesis at one point: GVM[1..8] summed over the degrees (before the
// final scaling) and, for a point at a pole, the sum of the order-1 terms for eta.
struct SynthesisSums {
  GvmVector GVM{};
  double eta_pole = 0;
};

// The final scaling of the sums into the elements, with sphi = sin(phi), cphi = cos(phi)
// of the point's geocentric latitude; GVM[9] is left 0.
void rnt_final_scaling(const SynthesisSums& sums, double GM, double r, double sphi, double cphi,
                       double GR, GvmVector& GVM);

}  // namespace quendrill
