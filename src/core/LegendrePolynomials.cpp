#include "core/LegendrePolynomials.hpp"

#include <cmath>

#include "core/Constants.hpp"

namespace quendrill {

void LEGPN_DT2(std::span<double> PN, std::span<double> DP1, std::span<double> DP2, int N,
               double t) {
  const double u = std::sqrt(1 - t * t);
  PN[1] = t;
  PN[2] = 1.5 * (t * t) - 0.5;
  DP1[1] = -u;
  DP1[2] = -((3 * t) * u);
  DP2[1] = -t;
  DP2[2] = 3 * (1 - 2 * (t * t));
  for (int n = 3; n <= N; ++n) {
    const double c = 2.0 * n - 1;  // 2n-1
    PN[n] = ((((c / n) * t) * PN[n - 1]) - (((n - 1.0) * PN[n - 2]) / n));
    const double d1 = c * ((t * DP1[n - 1]) - (u * PN[n - 1])) - (n - 1.0) * DP1[n - 2];
    DP1[n] = d1 / n;
    const double d2 = (((t * DP2[n - 1]) - ((u + u) * DP1[n - 1])) - (t * PN[n - 1])) * c -
                      (n - 1.0) * DP2[n - 2];
    DP2[n] = d2 / n;
  }
}

}  // namespace quendrill
