#include "reference/ReferenceLegendre.hpp"

#include <algorithm>
#include <cmath>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

namespace {

constexpr double sqrt2 = 1.4142135623730951;
constexpr double two_sqrt2 = 2.8284271247461903;
constexpr double sqrt3 = 1.7320508075688772;

double isqrt(long v) { return std::sqrt(static_cast<double>(v)); }

// The functions of degrees 1..N from the seeds, into the zeroed array PNM.
void belikov_values(std::span<double> PNM, int N, double t, double u) {
  PNM[pnm_index(0, 0)] = 1;
  PNM[pnm_index(1, 0)] = sqrt3 * t;
  PNM[pnm_index(1, 1)] = sqrt3 * u;
  for (int n = 1; n <= N; ++n) {
    const double a = isqrt(2L * n + 1) / isqrt(2L * n - 1);
    const double b = isqrt(2L * (n - 1) * (2 * n + 1)) / isqrt((2L * n - 1) * n);
    const std::size_t k0 = pnm_index(n, 0);
    const std::size_t j0 = pnm_index(n - 1, 0);  // degree n-1
    PNM[k0] = ((a * t) * PNM[j0]) - (((b * u) * 0.5) * PNM[j0 + 1]);
    const double q = a / n;
    for (int m = 1; m <= n; ++m) {
      const double c1 = q * isqrt(static_cast<long>(n) * n - static_cast<long>(m) * m);
      const double c2 = (q * 0.5) * isqrt(static_cast<long>(n - m) * (n - m - 1));
      double c3 = (q * 0.5) * isqrt(static_cast<long>(n + m) * (n + m - 1));
      if (m == 1) c3 = c3 * sqrt2;  // the order-0 neighbour has the smaller normalization
      PNM[k0 + m] =
          (((c1 * t) * PNM[j0 + m]) - ((c2 * u) * PNM[j0 + m + 1])) + ((c3 * u) * PNM[j0 + m - 1]);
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
  DPT1[pnm_index(1, 0)] = -(sqrt3 * u);
  DPT1[pnm_index(1, 1)] = sqrt3 * t;
  DPT2[pnm_index(0, 0)] = 0;
  DPT2[pnm_index(1, 0)] = -(sqrt3 * t);
  DPT2[pnm_index(1, 1)] = -(sqrt3 * u);
  for (int n = 2; n <= N; ++n) {
    const long nl = n;
    const std::size_t k = pnm_index(n, 0);
    const double* P = &PNM[k];  // P[m] = Pbar(n,m); P[n+1], P[n+2] lie beyond the degree
    DPT1[k] = -(std::sqrt((nl * (nl + 1)) * 0.5) * P[1]);
    DPT1[k + 1] = (((isqrt(2 * nl) * isqrt(nl + 1)) * 0.5) * P[0]) -
                  (((isqrt(nl - 1) * isqrt(nl + 2)) * 0.5) * P[2]);
    DPT2[k] = (-((nl * (nl + 1)) * 0.5) * P[0]) +
              (((isqrt((nl - 1) * nl) * isqrt((nl + 1) * (nl + 2))) / two_sqrt2) * P[2]);
    DPT2[k + 1] = (-((2 * nl * (nl + 1) + (nl - 1) * (nl + 2)) * 0.25) * P[1]) +
                  (((isqrt((nl - 2) * (nl - 1)) * isqrt((nl + 2) * (nl + 3))) * 0.25) * P[3]);
    for (long m = 2; m <= nl; ++m) {
      DPT1[k + m] = (((isqrt(nl + m) * isqrt(nl - m + 1)) * 0.5) * P[m - 1]) -
                    (((isqrt(nl - m) * isqrt(nl + m + 1)) * 0.5) * P[m + 1]);
      double h1 = (isqrt((nl - m + 2) * (nl - m + 1)) * isqrt((nl + m) * (nl + m - 1))) * 0.25;
      if (m == 2) h1 = h1 * sqrt2;
      const double h2 = -(((nl + m) * (nl - m + 1) + (nl + m + 1) * (nl - m)) * 0.25);
      const double h3 =
          (isqrt((nl - m) * (nl - m - 1)) * isqrt((nl + m + 2) * (nl + m + 1))) * 0.25;
      DPT2[k + m] = ((h1 * P[m - 2]) + (h2 * P[m])) + (h3 * P[m + 2]);
    }
  }
}

void BELPNM(std::span<double> PNM, int N, double t) {
  const std::size_t size = static_cast<std::size_t>(N + 2) * (N + 2);
  std::fill_n(PNM.begin() + 1, size, 0.0);
  belikov_values(PNM, N, t, std::sqrt(1 - t * t));
}

}  // namespace quendrill
