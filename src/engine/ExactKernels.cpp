#include "engine/ExactKernels.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/BelikovRecursion.hpp"
#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"

// One portable binary: the kernels are compiled for AVX-512, AVX2 and the baseline, and
// the loader picks the best the machine has. Vector operations are plain IEEE operations
// lane by lane, so every variant gives the same bits.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define QUENDRILL_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QUENDRILL_CLONES
#endif

namespace quendrill {

namespace {

#define INLINE static inline __attribute__((always_inline))

INLINE v8d splat(double x) {
  const v8d v = {x};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}
INLINE v8d load(const double* p) {
  v8d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
INLINE void store(double* p, const v8d& v) { std::memcpy(p, &v, sizeof v); }

// Row d of the functions from row d-1 (Rp, with the two slots after it) into Rc; the first
// two values of row d also become the slots after row d-1, where BELPNMDT's triangle
// layout has them.
INLINE void lanes_row(const LegendreTables& T, int d, const v8d& t, const v8d& u, v8d* Rp,
                      v8d* Rc) {
  Rc[0] = belikov::order0(T.a[d], T.b[d], t, u, Rp[0], Rp[1]);
  Rp[d] = Rc[0];
  std::size_t k = pnm_index(d, 1);
  Rc[1] = belikov::order_m(T.c1[k], T.c2[k], T.c3[k], t, u, Rp[1], Rp[2], Rp[0]);
  Rp[d + 1] = Rc[1];
  for (int m = 2; m <= d; ++m) {
    ++k;
    Rc[m] = belikov::order_m(T.c1[k], T.c2[k], T.c3[k], t, u, Rp[m], Rp[m + 1], Rp[m - 1]);
  }
}

// The order sums of one degree and the terms of one order, per lane.
struct LaneDegreeSums {
  v8d D1, D2, D3, D4, D5;
};
struct LaneOrderTerm {
  v8d A, Bm, Am;
};

// One term (n,m) of the order sums.
INLINE void add_term(LaneDegreeSums& s, double C, double S, int m, const v8d& cm, const v8d& sm,
                     const v8d& P, const v8d& P1, const v8d& P2) {
  LaneOrderTerm o;
  order_term(o, C, S, m, cm, sm);
  add_order_term(s, o, P, P1, P2);
}

// The order sums of degree n into the sums over the degrees.
INLINE void add_degree(LaneSums& out, const LaneDegreeSums& s, int n, const v8d& q, double C1,
                       double S1, const v8d& cm1, const v8d& sm1, const v8d& pole_sign,
                       const v8d& P1_order1) {
  add_degree_sums(out, s, n, q);
  out.eta = out.eta + eta_pole_term(C1, S1, cm1, sm1, pole_sign * P1_order1, q);
}

INLINE void clear(LaneSums& out) {
  for (v8d& g : out.G) g = splat(0.0);
  out.eta = splat(0.0);
}

// Degree n of the synthesis from the functions of degree n, E[0..n], and the slots after
// them, E[n+1], E[n+2] (the first functions of degree n+1, or 0 after the last degree).
INLINE void lanes_degree(const LegendreTables& T, const double* CNM, const double* SNM, int n,
                         const v8d* E, const LaneInputs& in, LaneSums& out) {
  LaneDegreeSums s{splat(0.0), splat(0.0), splat(0.0), splat(0.0), splat(0.0)};
  const std::size_t kc = cnm_index(n, 0);
  add_term(s, CNM[kc], SNM[kc], 0, in.cm[0], in.sm[0], E[0], belikov::dP0(T.d10[n], E[1]),
           belikov::d2P0(T.d20a[n], T.d20b[n], E[0], E[2]));
  const v8d P1_order1 = belikov::dP1(T.d11a[n], T.d11b[n], E[0], E[2]);
  add_term(s, CNM[kc + 1], SNM[kc + 1], 1, in.cm[1], in.sm[1], E[1], P1_order1,
           belikov::d2P1(T.d21a[n], T.d21b[n], E[1], E[3]));
  std::size_t kp = pnm_index(n, 2);
  for (int m = 2; m <= n; ++m, ++kp) {
    add_term(s, CNM[kc + m], SNM[kc + m], m, in.cm[m], in.sm[m], E[m],
             belikov::dPm(T.e1[kp], T.e2[kp], E[m - 1], E[m + 1]),
             belikov::d2Pm(T.h1[kp], T.h2[kp], T.h3[kp], E[m - 2], E[m], E[m + 2]));
  }
  add_degree(out, s, n, in.q[n], CNM[kc + 1], SNM[kc + 1], in.cm[1], in.sm[1], in.pole_sign,
             P1_order1);
}

}  // namespace

QUENDRILL_CLONES
void synthesize_lanes(const LegendreTables& T, const double* CNM, const double* SNM, int N,
                      const v8d& t, const LaneInputs& in, LaneSums& out, v8d* work) {
  clear(out);
  v8d u;
  for (int l = 0; l < lanes; ++l) u[l] = std::sqrt(1 - t[l] * t[l]);
  v8d* Rp = work;
  v8d* Rc = work + (N + 3);
  Rp[0] = splat(1.0);
  Rp[1] = splat(belikov::sqrt3) * t;
  Rp[2] = splat(belikov::sqrt3) * u;
  for (int d = 1; d <= N; ++d) {
    lanes_row(T, d, t, u, Rp, Rc);
    if (d - 1 >= 2) lanes_degree(T, CNM, SNM, d - 1, Rp, in, out);
    std::swap(Rp, Rc);
  }
  if (N >= 2) {
    Rp[N + 1] = splat(0.0);
    Rp[N + 2] = splat(0.0);
    lanes_degree(T, CNM, SNM, N, Rp, in, out);
  }
}

QUENDRILL_CLONES
void evaluate_triangle(const LegendreTables& T, int N, double t, double* P, double* P1,
                       double* P2) {
  const double u = std::sqrt(1 - t * t);
  const v8d tv = splat(t);
  const v8d uv = splat(u);
  // The two entries after the triangle stay 0, as in the zeroed arrays of BELPNMDT.
  const std::size_t end = pnm_index(N, N) + 1;
  P[end] = P[end + 1] = 0;
  P[1] = 1;
  P[2] = belikov::sqrt3 * t;
  P[3] = belikov::sqrt3 * u;
  for (int n = 1; n <= N; ++n) {
    double* Rc = P + pnm_index(n, 0);
    const double* Rp = P + pnm_index(n - 1, 0);
    Rc[0] = belikov::order0(T.a[n], T.b[n], t, u, Rp[0], Rp[1]);
    std::size_t k = pnm_index(n, 1);
    Rc[1] = belikov::order_m(T.c1[k], T.c2[k], T.c3[k], t, u, Rp[1], Rp[2], Rp[0]);
    // Orders 2 ... n, eight at a time with the coefficients loaded as vectors.
    int m = 2;
    for (; m + lanes - 1 <= n; m += lanes) {
      k = pnm_index(n, m);
      store(Rc + m, belikov::order_m(load(&T.c1[k]), load(&T.c2[k]), load(&T.c3[k]), tv, uv,
                                     load(Rp + m), load(Rp + m + 1), load(Rp + m - 1)));
    }
    for (; m <= n; ++m) {
      k = pnm_index(n, m);
      Rc[m] = belikov::order_m(T.c1[k], T.c2[k], T.c3[k], t, u, Rp[m], Rp[m + 1], Rp[m - 1]);
    }
  }
  P1[1] = 0;
  P1[2] = -(belikov::sqrt3 * u);
  P1[3] = belikov::sqrt3 * t;
  P2[1] = 0;
  P2[2] = -(belikov::sqrt3 * t);
  P2[3] = -(belikov::sqrt3 * u);
  for (int n = 2; n <= N; ++n) {
    const std::size_t k0 = pnm_index(n, 0);
    const double* E = P + k0;
    P1[k0] = belikov::dP0(T.d10[n], E[1]);
    P2[k0] = belikov::d2P0(T.d20a[n], T.d20b[n], E[0], E[2]);
    P1[k0 + 1] = belikov::dP1(T.d11a[n], T.d11b[n], E[0], E[2]);
    P2[k0 + 1] = belikov::d2P1(T.d21a[n], T.d21b[n], E[1], E[3]);
    int m = 2;
    for (; m + lanes - 1 <= n; m += lanes) {
      const std::size_t k = k0 + m;
      store(P1 + k, belikov::dPm(load(&T.e1[k]), load(&T.e2[k]), load(E + m - 1), load(E + m + 1)));
      store(P2 + k, belikov::d2Pm(load(&T.h1[k]), load(&T.h2[k]), load(&T.h3[k]), load(E + m - 2),
                                  load(E + m), load(E + m + 2)));
    }
    for (; m <= n; ++m) {
      const std::size_t k = k0 + m;
      P1[k] = belikov::dPm(T.e1[k], T.e2[k], E[m - 1], E[m + 1]);
      P2[k] = belikov::d2Pm(T.h1[k], T.h2[k], T.h3[k], E[m - 2], E[m], E[m + 2]);
    }
  }
}

namespace {

template <int R>
INLINE void rows_kernel(const double* CNM, const double* SNM, int N, const v8d* cm, const v8d* sm,
                        const RowInputs* rows, LaneSums* out) {
  for (int r = 0; r < R; ++r) clear(out[r]);
  for (int n = 2; n <= N; ++n) {
    LaneDegreeSums s[R];
    for (int r = 0; r < R; ++r)
      s[r] = LaneDegreeSums{splat(0.0), splat(0.0), splat(0.0), splat(0.0), splat(0.0)};
    const std::size_t kc = cnm_index(n, 0);
    for (int m = 0; m <= n; ++m) {
      // The products with cos and sin of m lambda, once for all rows.
      LaneOrderTerm o;
      order_term(o, CNM[kc + m], SNM[kc + m], m, cm[m], sm[m]);
      const std::size_t kp = kc + m + 1;
      for (int r = 0; r < R; ++r) {
        add_order_term(s[r], o, splat(rows[r].P[kp]), splat(rows[r].P1[kp]), splat(rows[r].P2[kp]));
      }
    }
    for (int r = 0; r < R; ++r) {
      add_degree(out[r], s[r], n, rows[r].q[n], CNM[kc + 1], SNM[kc + 1], cm[1], sm[1],
                 rows[r].pole_sign, splat(rows[r].P1[kc + 2]));
    }
  }
}

}  // namespace

QUENDRILL_CLONES
void synthesize_rows(const double* CNM, const double* SNM, int N, const v8d* cm, const v8d* sm,
                     int R, const RowInputs* rows, LaneSums* out) {
  switch (R) {
    case 1:
      return rows_kernel<1>(CNM, SNM, N, cm, sm, rows, out);
    case 2:
      return rows_kernel<2>(CNM, SNM, N, cm, sm, rows, out);
    case 3:
      return rows_kernel<3>(CNM, SNM, N, cm, sm, rows, out);
    default:
      return rows_kernel<4>(CNM, SNM, N, cm, sm, rows, out);
  }
}

}  // namespace quendrill
