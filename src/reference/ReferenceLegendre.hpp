// Legendre functions of the geocentric colatitude theta, with t = cos(theta) = sin(phi)
// and u = sin(theta) = cos(phi) >= 0.
//
// Fully normalized associated functions (geodetic 4-pi normalization, no (-1)^m phase):
//   Pbar(n,0) = sqrt(2n+1) P_n(t),  Pbar(n,m) = sqrt(2(2n+1)(n-m)!/(n+m)!) u^m d^m P_n/dt^m,
// so that sum_m Pbar(n,m)^2 = 2n+1. Triangle arrays hold (n,m) at index n(n+1)/2 + m + 1
// (slot 0 unused) and need (N+2)^2 + 1 entries.
#pragma once

#include <span>

namespace quendrill {

// Pbar(n,m)(t) into PNM, dPbar/dtheta into DPT1 and d2Pbar/dtheta2 into DPT2 for
// 0 <= m <= n <= N. Column recursion over the degree, without division by u and without
// scaling, so valid at the poles; it underflows quietly for high orders above degree ~1000:
//   Pbar(n,m) = c1 t Pbar(n-1,m) - c2 u Pbar(n-1,m+1) + c3 u Pbar(n-1,m-1)
// Belikov (1991), Manuscripta Geodaetica 16:384-410; Belikov & Taybatorov (1992).
// Derivatives from the functions of the same degree:
//   dPbar(n,m)/dtheta = (sqrt((n+m)(n-m+1)) Pbar(n,m-1) - sqrt((n-m)(n+m+1)) Pbar(n,m+1))/2
// (with the extra sqrt(2) next to order 0). Every entry of the (N+2)^2 array beyond the
// triangle is set to 0. Requires N >= 0 and |t| <= 1; checks nothing.
void BELPNMDT(std::span<double> PNM, std::span<double> DPT1, std::span<double> DPT2, int N,
              double t);

}  // namespace quendrill
