// Legendre polynomials P_n(t) of the geocentric colatitude theta, t = cos(theta), with
// their derivatives, for the zonal series of the normal field.
#pragma once

#include <span>

namespace quendrill {

// Legendre polynomials PN(n) = P_n(t), n = 1..N (N >= 2), with the colatitude derivatives
// DP1(n) = dP_n/dtheta and DP2(n) = d2P_n/dtheta2 (arrays of N entries plus slot 0).
// No division by u: valid at the poles.
void LEGPN_DT2(std::span<double> PN, std::span<double> DP1, std::span<double> DP2, int N, double t);

}  // namespace quendrill
