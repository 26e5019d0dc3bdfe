// Legendre polynomials P_n(t) of the geocentric colatitude theta, t = cos(theta), with
// their derivatives, for the zonal series of the normal field.
#pragma once

#include <span>

namespace quendrill {

// Legendre polynomials P(k) = P_{k-1}(t) and their derivatives DP(k) = dP_{k-1}/dt for
// k = 1..max(N+1, 4) (arrays of N+5 entries plus slot 0), by Bonnet's recursion
//   P_n = ((2n-1)/n) t P_{n-1} - ((n-1)/n) P_{n-2},  P'_n = t P'_{n-1} + n P_{n-1}.
void PNDPN_DT(std::span<double> P, std::span<double> DP, int N, double t);

// Legendre polynomials PN(n) = P_n(t), n = 1..N (N >= 2), with the colatitude derivatives
// DP1(n) = dP_n/dtheta and DP2(n) = d2P_n/dtheta2 (arrays of N entries plus slot 0).
// No division by u: valid at the poles.
void LEGPN_DT2(std::span<double> PN, std::span<double> DP1, std::span<double> DP2, int N, double t);

}  // namespace quendrill
