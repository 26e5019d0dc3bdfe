// A level ellipsoid of revolution: the normal Earth whose surface is an equipotential
// surface of its own attraction plus the centrifugal potential (Heiskanen & Moritz 1967,
// Physical Geodesy, sections 2-7 to 2-10; Moritz 1980, Geodetic Reference System 1980,
// Bull. Geod. 54:395-405). Four constants define it (GM, a, omega and J2 or f); the
// others follow.
#pragma once

#include <string>

#include "core/ConsoleVectors.hpp"

namespace quendrill {

struct Ellipsoid {
  std::string name;  // how outputs name it
  double GM = 0;     // geocentric gravitational constant, m^3/s^2
  double a = 0;      // semi-major axis, m
  double J2 = 0;     // dynamic form factor (unnormalized second-degree zonal harmonic)
  double omega = 0;  // angular velocity, rad/s
  double f = 0;      // flattening
  double U0 = 0;     // normal potential on the surface, m^2/s^2

  double b() const { return (1 - f) * a; }   // semi-minor axis, m
  double e2() const { return (2 - f) * f; }  // first eccentricity squared

  // The ellipsoid of GM, a, J2 and omega, with f and U0 derived as the console program
  // derives them (ELLIPSOIDPARA).
  static Ellipsoid from_J2(std::string name, double GM, double a, double J2, double omega);
  // The ellipsoid of GM, a, the flattening f and omega, with J2 and U0 derived
  // (ELLIPSOIDPARA from the flattening).
  static Ellipsoid from_flattening(std::string name, double GM, double a, double f, double omega);

  // One line for outputs: the name and the defining constants, e.g. "WGS84 (a = 6378137 m,
  // 1/f = 298.257223563, GM = 3.986004418e+14 m^3/s^2, omega = 7.292115e-05 rad/s)".
  std::string description() const;
};

// The level ellipsoid of the console program: GM = 3.986004415e14 m^3/s^2,
// a = 6378136.3 m, J2 = 0.001082636277388, omega = 7.292115e-5 rad/s.
const Ellipsoid& program_ellipsoid();

// Geodetic Reference System 1980 (Moritz 1980, Bull. Geod. 54:395-405): a = 6378137 m,
// J2 = 108263e-8, GM = 3986005e8 m^3/s^2, omega = 7292115e-11 rad/s.
const Ellipsoid& grs80_ellipsoid();
// World Geodetic System 1984 (NIMA TR8350.2, 3rd ed., 2000): a = 6378137 m,
// 1/f = 298.257223563, GM = 3986004.418e8 m^3/s^2, omega = 7292115e-11 rad/s.
const Ellipsoid& wgs84_ellipsoid();

// The ellipsoid as the console program's vector GRS[1..6] (GM, a, J2, omega, f, U0).
GrsVector grs_vector(const Ellipsoid& e);

}  // namespace quendrill
