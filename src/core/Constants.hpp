// Numbers shared by every layer: pi and the degree-to-radian factor as the console program
// forms them, and integer powers evaluated the way compiled code evaluates them.
#pragma once

namespace quendrill {

inline constexpr double pi = 3.141592653589793;
inline constexpr double RAD = 0.017453292519943295;  // pi/180

inline constexpr double newtonian_G = 6.67430e-11;  // m^3/(kg s^2), CODATA 2018
// The mean density of the crust above sea level that topographic reductions take, kg/m^3
// (Hinze 2003, Geophysics 68:1163; Barthelmes 2013, GFZ STR 09/02, sec. 3.1).
inline constexpr double crust_density = 2670;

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

}  // namespace quendrill
