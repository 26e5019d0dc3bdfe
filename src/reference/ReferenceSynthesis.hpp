// Gravity field elements of the disturbing potential at one point from its solid
// spherical-harmonic series in geocentric coordinates (r, phi, lambda):
//   T = (GM/r) sum_{n=2..MAXN} (a/r)^n sum_{m=0..n} (C(n,m) cos m lambda + S(n,m) sin m lambda)
//       Pbar(n,m)(sin phi)
// with the coefficients already reduced by the normal field. Degrees 0 and 1 are not
// summed. Local frame: x north, y east, z radial up.
#pragma once

#include <span>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

// GVM[1] height anomaly T/gamma (m); GVM[2] gravity anomaly -dT/dr - 2T/r (mGal);
// GVM[3] gravity disturbance -dT/dr (mGal); GVM[4] xi = -(1/(r gamma)) dT/dphi and
// GVM[5] eta = -(1/(r gamma cos phi)) dT/dlambda (arc seconds); GVM[6] T_zz, GVM[7] T_xx,
// GVM[8] T_yy (E = 1e-9/s^2); GVM[9] = 0 (the caller stores the sum of 6, 7 and 8).
//
// RLAT = (r in m, geocentric latitude and longitude in degrees); CNM, SNM with (n,m) at
// n(n+1)/2 + m; PNM, DPT1, DPT2 evaluated at sin phi up to a degree >= MAXN, (n,m) at
// n(n+1)/2 + m + 1; GRS[1] = GM, GRS[2] = a; GR = normal gravity gamma (m/s^2).
//
// At a pole (cos phi below 1e-9) elements 5 and 8 are their limits along the meridian
// lambda: eta from the order-1 terms with Pbar(n,1)/cos phi -> sign(t) dPbar(n,1)/dtheta,
// and T_yy = -(T_zz + T_xx) by Laplace's equation.
void RNTGRAVFDPNM(int MAXN, const Triple& RLAT, std::span<const double> CNM,
                  std::span<const double> SNM, GvmVector& GVM, const GrsVector& GRS,
                  std::span<const double> PNM, std::span<const double> DPT1,
                  std::span<const double> DPT2, double GR);

}  // namespace quendrill
