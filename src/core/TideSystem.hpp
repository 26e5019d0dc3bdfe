// Tide systems of a gravity field model and the permanent tide (IERS Conventions 2010,
// Petit & Luzum (eds.), IERS Technical Note 36, sec. 6.2.2; Ekman 1989, Bull. Geod.
// 63:281-296).
//
// The permanent (zero-frequency) part of the Earth tide has a direct part, the tidal
// potential itself, and an indirect part, the Earth's deformation by it (Love number k20).
// A tide-free model has neither, a zero-tide model the indirect part, a mean-tide
// potential both. In C(2,0), fully normalized:
//   C20(zero_tide) = C20(tide_free) + A0 H0 k20,  C20(mean_tide) = C20(zero_tide) + A0 H0,
// A0 = 4.4228e-8 1/m, H0 = -0.31460 m, k20 = 0.30190 (the product of the three constants,
// -4.2007e-9; IERS Conventions 2003 printed -4.1736e-9 with k20 = 0.3).
// The direct part is no external harmonic: it is the zero-frequency tidal potential, a
// solid harmonic of degree 2 that grows with r^2 (Maekinen 2021, J. Geod. 95:106),
//   W_p(r, phi_c) = (GM/a) A0 H0 sqrt(5) (r/a)^2 P2(sin phi_c),
// equal at r = a to the potential of the harmonic term A0 H0 in C(2,0). Mean-tide heights
// (geoid, height anomalies) are the zero-tide ones plus the equilibrium tide as published
// (Ekman 1989)
//   zeta_tide(phi) = H0 sqrt(5/(4 pi)) P2(sin phi) = 0.0992 - 0.2977 sin^2 phi  (m),
// phi the geodetic latitude; every other element of a mean-tide result gets W_p or its
// derivatives (the direct part of gravity, -2 W_p/r, is -30.4 + 91.2 sin^2 phi microGal).
#pragma once

#include <optional>
#include <string_view>

namespace quendrill {

enum class TideSystem { unknown, tide_free, zero_tide, mean_tide };

// ICGEM's names: "tide_free", "zero_tide", "mean_tide" (any case; "unknown" too); nullopt
// for other text.
std::optional<TideSystem> parse_tide_system(std::string_view name);
std::string_view tide_system_name(TideSystem t);

inline constexpr double permanent_tide_A0 = 4.4228e-8;  // 1/m
inline constexpr double permanent_tide_H0 = -0.31460;   // m
inline constexpr double love_k20 = 0.30190;

// What C(2,0) of system t holds beyond the tide-free value: 0, A0 H0 k20, A0 H0 (1 + k20).
// Precondition: t is not unknown.
double permanent_tide_C20(TideSystem t);

// C(2,0) of system `from` in system `to`: C20 + (offset(to) - offset(from)), one addition,
// so that the way back, with the negated difference, returns every bit of C20.
double convert_C20(double C20, TideSystem from, TideSystem to);
// The difference added by convert_C20.
double C20_change(TideSystem from, TideSystem to);

// The permanent tide's direct term of mean-tide heights at geodetic latitude lat_deg (m).
double permanent_tide_height(double lat_deg);

// The direct part W_p at a point and its derivatives in the local spherical frame (x north
// along the geocentric meridian, y east, z radial up): m^2/s^2, m/s^2, 1/s^2.
struct PermanentTidePotential {
  double W = 0;
  double dr = 0;                          // dW_p/dr
  double dn = 0;                          // (1/r) dW_p/dphi_c
  double zz = 0, xx = 0, yy = 0, xz = 0;  // the Hessian's components (xy = yz = 0)
};
// At geocentric radius r (m) and latitude phic_deg, with the GM (m^3/s^2) and a (m) of
// the normal ellipsoid.
PermanentTidePotential permanent_tide_potential(double GM, double a, double r, double phic_deg);

}  // namespace quendrill
