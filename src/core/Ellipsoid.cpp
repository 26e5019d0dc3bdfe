#include "core/Ellipsoid.hpp"

#include <cmath>
#include <cstdio>

#include "core/NormalGravity.hpp"

namespace quendrill {

namespace {

// The ellipsoid of four defining constants in GRS, the others derived by ELLIPSOIDPARA.
Ellipsoid completed(std::string name, GrsVector& GRS) {
  ELLIPSOIDPARA(GRS);
  Ellipsoid e;
  e.name = std::move(name);
  e.GM = GRS[1];
  e.a = GRS[2];
  e.J2 = GRS[3];
  e.omega = GRS[4];
  e.f = GRS[5];
  return e;
}

}  // namespace

Ellipsoid Ellipsoid::from_J2(std::string name, double GM, double a, double J2, double omega) {
  GrsVector GRS{};
  GRS[1] = GM;
  GRS[2] = a;
  GRS[3] = J2;
  GRS[4] = omega;
  Ellipsoid e = completed(std::move(name), GRS);
  e.U0 = GRS[6];
  return e;
}

Ellipsoid Ellipsoid::from_flattening(std::string name, double GM, double a, double f,
                                     double omega) {
  GrsVector GRS{};
  GRS[1] = GM;
  GRS[2] = a;
  GRS[4] = omega;
  GRS[5] = f;
  Ellipsoid e = completed(std::move(name), GRS);
  // U0 = (GM/E) atan(e') + omega^2 a^2/3 (H&M eq. 2-61) with the linear eccentricity from
  // e^2 = f(2 - f): ELLIPSOIDPARA's (a/b)^2 - 1 cancels two digits (1e-14 of U0).
  const double E = a * std::sqrt(e.e2());
  e.U0 = ((GM / E) * std::atan(E / e.b())) + (((omega * a) * (omega * a)) / 3);
  return e;
}

std::string Ellipsoid::description() const {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%s (a = %.10g m, 1/f = %.12g, J2 = %.12g, GM = %.10g m^3/s^2, omega = %.8g rad/s)",
                name.c_str(), a, 1 / f, J2, GM, omega);
  return buf;
}

const Ellipsoid& grs80_ellipsoid() {
  static const Ellipsoid e =
      Ellipsoid::from_J2("GRS80", 3986005e8, 6378137, 108263e-8, 7292115e-11);
  return e;
}

const Ellipsoid& wgs84_ellipsoid() {
  static const Ellipsoid e =
      Ellipsoid::from_flattening("WGS84", 3986004.418e8, 6378137, 1 / 298.257223563, 7292115e-11);
  return e;
}

const Ellipsoid& program_ellipsoid() {
  static const Ellipsoid e =
      Ellipsoid::from_J2("default", 3.986004415e14, 6378136.3, 0.001082636277388, 7.292115e-05);
  return e;
}

GrsVector grs_vector(const Ellipsoid& e) {
  return GrsVector{0.0, e.GM, e.a, e.J2, e.omega, e.f, e.U0};
}

}  // namespace quendrill
