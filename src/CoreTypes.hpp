// Small fixed vectors shared by the routines of the computational core. Each is indexed
// from 1 as in the formulas; slot 0 is unused.
#pragma once

#include <array>
#include <cstddef>

namespace quendrill {

// Normal ellipsoid: GRS[1] GM (m^3/s^2), GRS[2] a (m), GRS[3] J2, GRS[4] omega (rad/s),
// GRS[5] flattening f, GRS[6] surface potential U0 (m^2/s^2).
using GrsVector = std::array<double, 7>;
// Coordinate triples: BLH (deg, deg, m), RLAT (m, deg, deg), XYZ (m, m, m).
using Triple = std::array<double, 4>;
// Even zonal harmonics J_n of the normal field, DJN[1..80].
inline constexpr int djn_degree = 80;
using DjnVector = std::array<double, djn_degree + 1>;
// Normal field at a point: NFE[1] U, NFE[2] gamma, NFE[3], NFE[4], NFE[5].
using NfeVector = std::array<double, 6>;
// The nine gravity field elements of a point, GVM[1..9].
using GvmVector = std::array<double, 10>;

inline constexpr double pi = 3.141592653589793;
inline constexpr double RAD = 0.017453292519943295;  // pi/180

// The reference ellipsoid of the program.
inline constexpr double grs_GM = 3.986004415e14;
inline constexpr double grs_a = 6378136.3;
inline constexpr double grs_J2 = 0.001082636277388;
inline constexpr double grs_omega = 7.292115e-05;

// x raised to the integer power n by repeated squaring, the way compiled code evaluates a
// real to an integer power (x*(x*x) for n = 3).
constexpr double ipow(double x, int n) {
  unsigned k = n < 0 ? -static_cast<unsigned>(n) : static_cast<unsigned>(n);
  double y = (k % 2) ? x : 1.0;
  while (k >>= 1) {
    x = x * x;
    if (k % 2) y = y * x;
  }
  return n < 0 ? 1.0 / y : y;
}

// Index of (n,m) in the coefficient arrays CNM, SNM (no slot for degree 0).
constexpr std::size_t cnm_index(int n, int m) {
  return static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2 + m;
}
// Index of (n,m) in the Legendre arrays PNM, DPT1, DPT2, one further on than in CNM.
constexpr std::size_t pnm_index(int n, int m) { return cnm_index(n, m) + 1; }
// Number of entries of a triangle array for degree N, (N+2)^2, plus the unused slot 0.
constexpr std::size_t triangle_alloc(int N) {
  return static_cast<std::size_t>(N + 2) * static_cast<std::size_t>(N + 2) + 1;
}

}  // namespace quendrill
