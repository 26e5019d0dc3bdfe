// Surface mass from a change of the gravity field (Wahr, Molenaar & Bryan 1998, J. Geophys.
// Res. 103(B12):30205-30229, eq. 14): a thin layer of surface density sigma on the sphere of
// radius a, with the elastic Earth's response to its load, changes the coefficients by
//   dC(n,m) = 3 / (a rho_e) (1 + k'_n)/(2n+1) sigma(n,m),
// so that
//   sigma(theta, lambda) = (a rho_e / 3) sum_n (2n+1)/(1+k'_n)
//                          sum_m Pbar(n,m) (dC(n,m) cos m lambda + dS(n,m) sin m lambda),
// and the equivalent water height is sigma / rho_w.
//
// The load Love numbers k'_n are those of Wahr et al. 1998, Table 1 (computed by Han & Wahr
// 1995, Geophys. J. Int. 120:287-311, for the PREM Earth model), at n = 0..10, 12, 15, 20,
// 30, 40, 50, 70, 100, 150, 200, linearly interpolated in n between them as the paper
// describes. Above degree 200 they follow the asymptotic law k'_n ~ -k_inf/n of the elastic
// half-space (Farrell 1972, Rev. Geophys. Space Phys. 10:761-797), -0.007 x 200/n, which
// matches the table's last entries (n k'_n is -1.4 at n = 100 and 200).
#pragma once

#include <vector>

namespace quendrill {

inline constexpr double earth_mean_density = 5517;  // rho_e, kg/m^3 (Wahr et al. 1998)
inline constexpr double water_density = 1000;       // rho_w, kg/m^3

// k'_n of degree n >= 0.
double load_love_number(int n);

// (2n+1)/(1+k'_n), the factor of degree n in sigma.
double load_factor(int n);

}  // namespace quendrill
