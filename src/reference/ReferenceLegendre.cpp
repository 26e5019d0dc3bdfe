#include "reference/ReferenceLegendre.hpp"

#include <algorithm>
#include <cmath>

#include "core/BelikovRecursion.hpp"
#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

namespace {

// The functions of degrees 1..N from the seeds, into the zeroed array PNM.
void belikov_values(std::span<double> PNM, int N, double t, double u) {
  PNM[pnm_index(0, 0)] = 1;
  PNM[pnm_index(1, 0)] = belikov::sqrt3 * t;
  PNM[pnm_index(1, 1)] = belikov::sqrt3 * u;
  for (int n = 1; n <= N; ++n) {
    const std::size_t k0 = pnm_index(n, 0);
    const std::size_t j0 = pnm_index(n - 1, 0);  // degree n-1
    PNM[k0] = belikov::order0(belikov::a(n), belikov::b(n), t, u, PNM[j0], PNM[j0 + 1]);
    for (int m = 1; m <= n; ++m) {
      PNM[k0 + m] = belikov::order_m(belikov::c1(n, m), belikov::c2(n, m), belikov::c3(n, m), t, u,
                                     PNM[j0 + m], PNM[j0 + m + 1], PNM[j0 + m - 1]);
    }
  }
}

}  // namespace

void BELPNMDT(std::span<double> PNM, std::span<double> DPT1, std::span<double> DPT2, int N,
              double t) {
  const std::size_t size = static_cast<std::size_t>(N + 2) * (N + 2);
  std::fill_n(PNM.begin() + 1, size, 0.0);
  std::fill_n(DPT1.begin() + 1, size, 0.0);
  std::fill_n(DPT2.begin() + 1, size, 0.0);
  const double u = std::sqrt(1 - t * t);
  belikov_values(PNM, N, t, u);

  DPT1[pnm_index(0, 0)] = 0;
  DPT1[pnm_index(1, 0)] = -(belikov::sqrt3 * u);
  DPT1[pnm_index(1, 1)] = belikov::sqrt3 * t;
  DPT2[pnm_index(0, 0)] = 0;
  DPT2[pnm_index(1, 0)] = -(belikov::sqrt3 * t);
  DPT2[pnm_index(1, 1)] = -(belikov::sqrt3 * u);
  for (int n = 2; n <= N; ++n) {
    const long nl = n;
    const std::size_t k = pnm_index(n, 0);
    const double* P = &PNM[k];  // P[m] = Pbar(n,m); P[n+1], P[n+2] lie beyond the degree
    DPT1[k] = belikov::dP0(belikov::d10(nl), P[1]);
    DPT1[k + 1] = belikov::dP1(belikov::d11a(nl), belikov::d11b(nl), P[0], P[2]);
    DPT2[k] = belikov::d2P0(belikov::d20a(nl), belikov::d20b(nl), P[0], P[2]);
    DPT2[k + 1] = belikov::d2P1(belikov::d21a(nl), belikov::d21b(nl), P[1], P[3]);
    for (long m = 2; m <= nl; ++m) {
      DPT1[k + m] = belikov::dPm(belikov::e1(nl, m), belikov::e2(nl, m), P[m - 1], P[m + 1]);
      DPT2[k + m] = belikov::d2Pm(belikov::h1(nl, m), belikov::h2(nl, m), belikov::h3(nl, m),
                                  P[m - 2], P[m], P[m + 2]);
    }
  }
}

}  // namespace quendrill
