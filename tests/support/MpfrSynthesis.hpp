// A reference synthesis of the nine elements in multiple precision (MPFR, 113 bits, with
// MPFR's unbounded exponent range), written independently of the engines: values by the
// column recursion in the colatitude, first derivatives from the values of two degrees,
//   dPbar(n,m)/dtheta = (n t Pbar(n,m) - f(n,m) Pbar(n-1,m)) / u,
//   f(n,m) = sqrt((n^2 - m^2)(2n+1)/(2n-1))   (Heiskanen & Moritz 1967, eq. 1-62 normalized),
// second derivatives from Legendre's equation,
//   d2Pbar/dtheta2 = -(t/u) dPbar/dtheta - (n(n+1) - m^2/u^2) Pbar,
// and the elements from their definitions in the local north-east-up frame. Divides by u:
// not for the poles. Slow (about a microsecond per term and point): for a few points;
// orders whose coefficients are all zero are passed over.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"

namespace quendrill::testing_mpfr {

inline constexpr mpfr_prec_t precision = 113;  // below two limbs: MPFR's fast paths

// A number of MPFR with the lifetime of a C++ object.
class Real {
 public:
  Real() { mpfr_init2(x_, precision), mpfr_set_zero(x_, 1); }
  Real(const Real& o) { mpfr_init2(x_, precision), mpfr_set(x_, o.x_, MPFR_RNDN); }
  Real& operator=(const Real& o) {
    mpfr_set(x_, o.x_, MPFR_RNDN);
    return *this;
  }
  ~Real() { mpfr_clear(x_); }
  mpfr_ptr operator*() { return x_; }
  mpfr_srcptr operator*() const { return x_; }

 private:
  mpfr_t x_;
};

// A point in geocentric coordinates (r in m, latitude and longitude in degrees) with its
// normal gravity (m/s^2).
struct Point {
  double r, phi_deg, lambda_deg, gamma;
};

inline double to_double(const Real& x) { return mpfr_get_d(*x, MPFR_RNDN); }

// GVM[1..9] at each point, as the engines define them.
inline std::vector<std::array<double, 9>> synthesis(const ReducedModel& model,
                                                    const std::vector<Point>& at) {
  const int N = model.max_degree;
  const std::size_t K = at.size();
  constexpr auto R = MPFR_RNDN;
  Real pi, deg, tmp, tmp2, alpha, alpha_prev, beta, f, C, S;
  mpfr_const_pi(*pi, R);
  mpfr_div_ui(*deg, *pi, 180, R);
  struct PointState {
    Real t, u, inv_u, t_u, q_base, lambda, m2_u2;
    std::vector<Real> q;          // (a/r)^n
    Real Pmm;                     // sectorial value of the current order
    Real P1, P2, dP, d2P, x, c;   // column values and scratch
    std::array<Real, 10> lumped;  // sums of the current order
    std::array<Real, 7> total;    // T, radial1, radial2, theta1, theta2, dT/dl, d2T/dl2
  };
  std::vector<PointState> ps(K);
  for (std::size_t k = 0; k < K; ++k) {
    PointState& p = ps[k];
    mpfr_set_d(*tmp, at[k].phi_deg, R);
    mpfr_mul(*tmp, *tmp, *deg, R);
    mpfr_sin_cos(*p.t, *p.u, *tmp, R);
    mpfr_ui_div(*p.inv_u, 1, *p.u, R);
    mpfr_mul(*p.t_u, *p.t, *p.inv_u, R);
    mpfr_set_d(*tmp, model.ellipsoid.a, R);
    mpfr_div_d(*p.q_base, *tmp, at[k].r, R);
    p.q.resize(static_cast<std::size_t>(N) + 1);
    mpfr_set_ui(*p.q[0], 1, R);
    for (int n = 1; n <= N; ++n) mpfr_mul(*p.q[n], *p.q[n - 1], *p.q_base, R);
    mpfr_set_d(*p.lambda, at[k].lambda_deg, R);
    mpfr_mul(*p.lambda, *p.lambda, *deg, R);
    mpfr_set_ui(*p.Pmm, 1, R);
  }
  for (int m = 0; m <= N; ++m) {
    for (PointState& p : ps) {
      if (m >= 1) {  // Pbar(m,m) = sqrt((2m+1)/(2m)) u Pbar(m-1,m-1), sqrt(3) u for m = 1
        mpfr_set_ui(*tmp, m == 1 ? 3 : 2 * m + 1, R);
        if (m > 1) mpfr_div_ui(*tmp, *tmp, 2 * m, R);
        mpfr_sqrt(*tmp, *tmp, R);
        mpfr_mul(*p.Pmm, *p.Pmm, *tmp, R);
        mpfr_mul(*p.Pmm, *p.Pmm, *p.u, R);
      }
      mpfr_set(*p.P1, *p.Pmm, R);
      mpfr_set_zero(*p.P2, 1);
      mpfr_sqr(*p.m2_u2, *p.inv_u, R);
      mpfr_mul_ui(*p.m2_u2, *p.m2_u2, static_cast<unsigned long>(m) * m, R);
      for (Real& s : p.lumped) mpfr_set_zero(*s, 1);
    }
    // An order whose coefficients are all zero adds nothing (models of high degree with a
    // few orders are checked in reasonable time).
    bool zero_order = true;
    for (int n = std::max(m, 2); n <= N && zero_order; ++n)
      zero_order = model.C[cnm_index(n, m)] == 0 && model.S[cnm_index(n, m)] == 0;
    if (zero_order) continue;
    for (int n = m; n <= N; ++n) {
      const auto un = static_cast<unsigned long>(n), um = static_cast<unsigned long>(m);
      if (n > m) {  // alpha = sqrt((2n-1)(2n+1)/((n-m)(n+m))), beta = alpha(n)/alpha(n-1)
        mpfr_set_ui(*alpha, (2 * un - 1) * (2 * un + 1), R);
        mpfr_div_ui(*alpha, *alpha, (un - um) * (un + um), R);
        mpfr_sqrt(*alpha, *alpha, R);
        if (n > m + 1) mpfr_div(*beta, *alpha, *alpha_prev, R);
      }
      // f(n,m) for the first derivative
      mpfr_set_ui(*f, (un * un - um * um) * (2 * un + 1), R);
      mpfr_div_ui(*f, *f, 2 * un + (n == 0 ? 1 : -1), R);
      mpfr_sqrt(*f, *f, R);
      mpfr_set_d(*C, n >= 2 ? model.C[cnm_index(n, m)] : 0.0, R);
      mpfr_set_d(*S, n >= 2 ? model.S[cnm_index(n, m)] : 0.0, R);
      for (PointState& p : ps) {
        // p.P1 holds Pbar(n-1,m) and p.P2 Pbar(n-2,m); at n = m, P1 holds Pbar(m,m).
        Real& P = p.x;
        if (n == m) {
          mpfr_set(*P, *p.P1, R);
          mpfr_set_zero(*p.P1, 1);
        } else {
          mpfr_mul(*tmp, *alpha, *p.t, R);
          mpfr_mul(*P, *tmp, *p.P1, R);
          if (n > m + 1) {
            mpfr_mul(*tmp, *beta, *p.P2, R);
            mpfr_sub(*P, *P, *tmp, R);
          }
        }
        // dP = (n t P - f P(n-1)) / u
        mpfr_mul_ui(*tmp, *p.t, un, R);
        mpfr_mul(*p.dP, *tmp, *P, R);
        mpfr_mul(*tmp, *f, *p.P1, R);
        mpfr_sub(*p.dP, *p.dP, *tmp, R);
        mpfr_mul(*p.dP, *p.dP, *p.inv_u, R);
        // d2P = -(t/u) dP - (n(n+1) - m^2/u^2) P
        mpfr_ui_sub(*tmp, un * (un + 1), *p.m2_u2, R);
        mpfr_mul(*tmp, *tmp, *P, R);
        mpfr_mul(*p.d2P, *p.t_u, *p.dP, R);
        mpfr_add(*p.d2P, *p.d2P, *tmp, R);
        mpfr_neg(*p.d2P, *p.d2P, R);
        if (n >= 2) {
          const Real* values[5] = {&P, &P, &P, &p.dP, &p.d2P};
          for (int j = 0; j < 5; ++j) {
            // q P, (n+1) q P, (n+1)(n+2) q P, q dP, q d2P
            if (j == 0 || j >= 3) mpfr_mul(*tmp2, *p.q[n], **values[j], R);
            if (j == 1) mpfr_mul_ui(*tmp2, *tmp2, un + 1, R);
            if (j == 2) mpfr_mul_ui(*tmp2, *tmp2, un + 2, R);
            mpfr_mul(*p.c, *tmp2, *C, R);
            mpfr_add(*p.lumped[2 * j], *p.lumped[2 * j], *p.c, R);
            mpfr_mul(*p.c, *tmp2, *S, R);
            mpfr_add(*p.lumped[2 * j + 1], *p.lumped[2 * j + 1], *p.c, R);
          }
        }
        mpfr_set(*p.P2, *p.P1, R);
        mpfr_set(*p.P1, *P, R);
      }
      if (n > m) mpfr_set(*alpha_prev, *alpha, R);
    }
    // Sum the order into the totals with cos(m lambda), sin(m lambda).
    for (PointState& p : ps) {
      Real cm, sm, a;
      mpfr_mul_ui(*tmp, *p.lambda, static_cast<unsigned long>(m), R);
      mpfr_sin_cos(*sm, *cm, *tmp, R);
      for (int j = 0; j < 5; ++j) {
        mpfr_mul(*a, *p.lumped[2 * j], *cm, R);
        mpfr_mul(*tmp, *p.lumped[2 * j + 1], *sm, R);
        mpfr_add(*a, *a, *tmp, R);
        mpfr_add(*p.total[j], *p.total[j], *a, R);
      }
      // d/dlambda: m (B cos - A sin); d2/dlambda2: -m^2 (A cos + B sin)
      mpfr_mul(*a, *p.lumped[1], *cm, R);
      mpfr_mul(*tmp, *p.lumped[0], *sm, R);
      mpfr_sub(*a, *a, *tmp, R);
      mpfr_mul_ui(*a, *a, static_cast<unsigned long>(m), R);
      mpfr_add(*p.total[5], *p.total[5], *a, R);
      mpfr_mul(*a, *p.lumped[0], *cm, R);
      mpfr_mul(*tmp, *p.lumped[1], *sm, R);
      mpfr_add(*a, *a, *tmp, R);
      mpfr_mul_ui(*a, *a, static_cast<unsigned long>(m) * static_cast<unsigned long>(m), R);
      mpfr_sub(*p.total[6], *p.total[6], *a, R);
    }
  }
  // Elements from the derivatives of T (x north, y east, z up).
  std::vector<std::array<double, 9>> GVM(K);
  for (std::size_t k = 0; k < K; ++k) {
    PointState& p = ps[k];
    Real GM_r, r, g, T, Tr, Trr, Tth, Tthth, Tl, Tll, e, arcsec;
    mpfr_set_d(*r, at[k].r, R);
    mpfr_set_d(*g, at[k].gamma, R);
    mpfr_set_d(*GM_r, model.ellipsoid.GM, R);
    mpfr_div(*GM_r, *GM_r, *r, R);
    mpfr_mul(*T, *GM_r, *p.total[0], R);
    mpfr_mul(*Tr, *GM_r, *p.total[1], R);  // dT/dr = -(GM/r^2) radial1
    mpfr_div(*Tr, *Tr, *r, R);
    mpfr_neg(*Tr, *Tr, R);
    mpfr_mul(*Trr, *GM_r, *p.total[2], R);
    mpfr_div(*Trr, *Trr, *r, R);
    mpfr_div(*Trr, *Trr, *r, R);
    mpfr_mul(*Tth, *GM_r, *p.total[3], R);
    mpfr_mul(*Tthth, *GM_r, *p.total[4], R);
    mpfr_mul(*Tl, *GM_r, *p.total[5], R);
    mpfr_mul(*Tll, *GM_r, *p.total[6], R);
    mpfr_ui_div(*arcsec, 3600, *deg, R);
    std::array<double, 9>& G = GVM[k];
    mpfr_div(*e, *T, *g, R);  // height anomaly T / gamma
    G[0] = to_double(e);
    mpfr_mul_ui(*e, *T, 2, R);  // gravity anomaly -dT/dr - 2T/r
    mpfr_div(*e, *e, *r, R);
    mpfr_add(*e, *e, *Tr, R);
    mpfr_mul_si(*e, *e, -100000, R);
    G[1] = to_double(e);
    mpfr_mul_si(*e, *Tr, -100000, R);  // gravity disturbance -dT/dr
    G[2] = to_double(e);
    mpfr_div(*e, *Tth, *r, R);  // xi = -(1/(r gamma)) dT/dphi = (1/(r gamma)) dT/dtheta
    mpfr_div(*e, *e, *g, R);
    mpfr_mul(*e, *e, *arcsec, R);
    G[3] = to_double(e);
    mpfr_div(*e, *Tl, *r, R);  // eta = -(1/(r gamma u)) dT/dlambda
    mpfr_div(*e, *e, *g, R);
    mpfr_mul(*e, *e, *p.inv_u, R);
    mpfr_mul(*e, *e, *arcsec, R);
    mpfr_neg(*e, *e, R);
    G[4] = to_double(e);
    mpfr_mul_ui(*e, *Trr, 1000000000, R);  // T_zz
    G[5] = to_double(e);
    Real Tr_r;
    mpfr_div(*Tr_r, *Tr, *r, R);
    mpfr_div(*e, *Tthth, *r, R);  // T_xx = (1/r) dT/dr + (1/r^2) d2T/dphi2
    mpfr_div(*e, *e, *r, R);
    mpfr_add(*e, *e, *Tr_r, R);
    mpfr_mul_ui(*e, *e, 1000000000, R);
    G[6] = to_double(e);
    // T_yy = (1/r) dT/dr + (1/(r^2 u^2)) d2T/dlambda2 + (t/u) (1/r^2) dT/dtheta
    mpfr_sqr(*tmp, *p.inv_u, R);
    mpfr_mul(*e, *Tll, *tmp, R);
    mpfr_mul(*tmp, *p.t_u, *Tth, R);
    mpfr_add(*e, *e, *tmp, R);
    mpfr_div(*e, *e, *r, R);
    mpfr_div(*e, *e, *r, R);
    mpfr_add(*e, *e, *Tr_r, R);
    mpfr_mul_ui(*e, *e, 1000000000, R);
    G[7] = to_double(e);
    G[8] = (G[5] + G[6]) + G[7];
  }
  return GVM;
}

}  // namespace quendrill::testing_mpfr
