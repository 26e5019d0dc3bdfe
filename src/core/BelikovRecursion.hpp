// Belikov's recursion for the fully normalized associated Legendre functions Pbar(n,m)(t)
// with t = cos(theta) = sin(phi), u = sin(theta) = cos(phi) >= 0 (theta the geocentric
// colatitude), and the derivatives dPbar/dtheta, d2Pbar/dtheta2 from the functions of the
// same degree. Belikov (1991), Manuscripta Geodaetica 16:384-410; Belikov & Taybatorov
// (1992). Column recursion over the degree, without division by u and without scaling:
//   Pbar(n,0) = a t Pbar(n-1,0) - (b u / 2) Pbar(n-1,1)
//   Pbar(n,m) = c1 t Pbar(n-1,m) - c2 u Pbar(n-1,m+1) + c3 u Pbar(n-1,m-1),   m >= 1
// seeded by Pbar(0,0) = 1, Pbar(1,0) = sqrt(3) t, Pbar(1,1) = sqrt(3) u, and
//   dPbar(n,m)  = e1 Pbar(n,m-1) - e2 Pbar(n,m+1)
//   d2Pbar(n,m) = h1 Pbar(n,m-2) + h2 Pbar(n,m) + h3 Pbar(n,m+2)
// with their own forms next to order 0 (where Pbar(n,-1) stands for Pbar(n,1) and the
// normalization of order 0 brings a factor sqrt(2)).
//
// The one place of these formulas: the scalar routine of the console program (BELPNMDT),
// the tables of the exact engine and its SIMD kernels all use them. Each coefficient is a
// quotient or product of square roots of integers, evaluated in the same order wherever it
// is used, so tabled and computed coefficients agree bit for bit; the steps are templates
// over the value type (double, or a vector of lanes with the same operations per lane).
#pragma once

#include <cmath>

namespace quendrill::belikov {

inline constexpr double sqrt2 = 1.4142135623730951;
inline constexpr double two_sqrt2 = 2.8284271247461903;
inline constexpr double sqrt3 = 1.7320508075688772;

inline double isqrt(long v) { return std::sqrt(static_cast<double>(v)); }

// Coefficients of the recursion of degree n >= 1.
inline double a(int n) { return isqrt(2L * n + 1) / isqrt(2L * n - 1); }
inline double b(int n) { return isqrt(2L * (n - 1) * (2 * n + 1)) / isqrt((2L * n - 1) * n); }
inline double c1(int n, int m) {
  return (a(n) / n) * isqrt(static_cast<long>(n) * n - static_cast<long>(m) * m);
}
inline double c2(int n, int m) {
  return ((a(n) / n) * 0.5) * isqrt(static_cast<long>(n - m) * (n - m - 1));
}
inline double c3(int n, int m) {
  const double c = ((a(n) / n) * 0.5) * isqrt(static_cast<long>(n + m) * (n + m - 1));
  return m == 1 ? c * sqrt2 : c;  // the order-0 neighbour has the smaller normalization
}

// Coefficients of the derivatives of degree n >= 2: orders 0 and 1 ...
inline double d10(long n) { return std::sqrt((n * (n + 1)) * 0.5); }
inline double d11a(long n) { return (isqrt(2 * n) * isqrt(n + 1)) * 0.5; }
inline double d11b(long n) { return (isqrt(n - 1) * isqrt(n + 2)) * 0.5; }
inline double d20a(long n) { return -((n * (n + 1)) * 0.5); }
inline double d20b(long n) { return (isqrt((n - 1) * n) * isqrt((n + 1) * (n + 2))) / two_sqrt2; }
inline double d21a(long n) { return -((2 * n * (n + 1) + (n - 1) * (n + 2)) * 0.25); }
inline double d21b(long n) { return (isqrt((n - 2) * (n - 1)) * isqrt((n + 2) * (n + 3))) * 0.25; }
// ... and orders m >= 2.
inline double e1(long n, long m) { return (isqrt(n + m) * isqrt(n - m + 1)) * 0.5; }
inline double e2(long n, long m) { return (isqrt(n - m) * isqrt(n + m + 1)) * 0.5; }
inline double h1(long n, long m) {
  const double h = (isqrt((n - m + 2) * (n - m + 1)) * isqrt((n + m) * (n + m - 1))) * 0.25;
  return m == 2 ? h * sqrt2 : h;
}
inline double h2(long n, long m) {
  return -(((n + m) * (n - m + 1) + (n + m + 1) * (n - m)) * 0.25);
}
inline double h3(long n, long m) {
  return (isqrt((n - m) * (n - m - 1)) * isqrt((n + m + 2) * (n + m + 1))) * 0.25;
}

// The steps. V is double or a vector type whose operations act lane by lane; the
// coefficients C are doubles, or vectors of the coefficients of several orders.
template <class C, class V>
[[gnu::always_inline]] inline V order0(const C& a, const C& b, const V& t, const V& u, const V& P0,
                                       const V& P1) {
  return ((a * t) * P0) - (((b * u) * 0.5) * P1);  // P0 = Pbar(n-1,0), P1 = Pbar(n-1,1)
}
template <class C, class V>
[[gnu::always_inline]] inline V order_m(const C& c1, const C& c2, const C& c3, const V& t,
                                        const V& u, const V& Pm, const V& Pm_plus,
                                        const V& Pm_minus) {
  // Pm, Pm_plus, Pm_minus = Pbar(n-1, m), Pbar(n-1, m+1), Pbar(n-1, m-1)
  return (((c1 * t) * Pm) - ((c2 * u) * Pm_plus)) + ((c3 * u) * Pm_minus);
}
// E[k] = Pbar(n,k) of the same degree (E[n+1], E[n+2] are 0 or the slots after the degree).
template <class C, class V>
[[gnu::always_inline]] inline V dP0(const C& d10, const V& E1) {
  return -(d10 * E1);
}
template <class C, class V>
[[gnu::always_inline]] inline V d2P0(const C& d20a, const C& d20b, const V& E0, const V& E2) {
  return (d20a * E0) + (d20b * E2);
}
template <class C, class V>
[[gnu::always_inline]] inline V dP1(const C& d11a, const C& d11b, const V& E0, const V& E2) {
  return (d11a * E0) - (d11b * E2);
}
template <class C, class V>
[[gnu::always_inline]] inline V d2P1(const C& d21a, const C& d21b, const V& E1, const V& E3) {
  return (d21a * E1) + (d21b * E3);
}
template <class C, class V>
[[gnu::always_inline]] inline V dPm(const C& e1, const C& e2, const V& Em_minus, const V& Em_plus) {
  return (e1 * Em_minus) - (e2 * Em_plus);
}
template <class C, class V>
[[gnu::always_inline]] inline V d2Pm(const C& h1, const C& h2, const C& h3, const V& Em_minus2,
                                     const V& Em, const V& Em_plus2) {
  return ((h1 * Em_minus2) + (h2 * Em)) + (h3 * Em_plus2);
}

}  // namespace quendrill::belikov
