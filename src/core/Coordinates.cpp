#include "core/Coordinates.hpp"

#include <cmath>

#include "core/Constants.hpp"
#include "core/Ellipsoid.hpp"

namespace quendrill {

void BLH_RLAT(const GrsVector& GRS, const Triple& BLH, Triple& RLAT) {
  const double a = GRS[2];
  const double f = GRS[5];
  const double e2 = (2 - f) * f;
  const double B = BLH[1] * RAD;
  const double L = BLH[2] * RAD;
  const double H = BLH[3];
  const double s = std::sin(B);
  const double N = a / std::sqrt(1 - e2 * (s * s));  // prime vertical radius of curvature
  const double t = (N + H) * std::cos(B);
  const double X = t * std::cos(L);
  const double Y = t * std::sin(L);
  const double Z = ((N * (1 - e2)) + H) * std::sin(B);
  const double r = std::sqrt(((X * X) + (Y * Y)) + (Z * Z));
  const double rho = std::sqrt((X * X) + (Y * Y));
  const double phi = std::atan(Z / rho);
  RLAT[1] = r;
  RLAT[2] = phi / RAD;
  RLAT[3] = BLH[2];
}

Geocentric to_geocentric(const Ellipsoid& ellipsoid, const Geodetic& point) {
  Triple RLAT{};
  BLH_RLAT(grs_vector(ellipsoid), Triple{0.0, point.lat_deg, point.lon_deg, point.h_m}, RLAT);
  return Geocentric{RLAT[1], RLAT[2], RLAT[3]};
}

}  // namespace quendrill
