// Points on and above the normal ellipsoid: geodetic coordinates (B, L in degrees, H in
// metres along the normal) and geocentric spherical ones (r in metres, geocentric latitude
// and longitude in degrees). Angles cross every interface in degrees; nothing is checked.
#pragma once

#include "core/ConsoleVectors.hpp"

namespace quendrill {

struct Ellipsoid;

// A point by its geodetic coordinates on an ellipsoid.
struct Geodetic {
  double lat_deg = 0;  // geodetic latitude B, degrees
  double lon_deg = 0;  // longitude L, degrees
  double h_m = 0;      // ellipsoidal height H, metres along the normal
};

// A point by its geocentric spherical coordinates.
struct Geocentric {
  double r_m = 0;      // distance from the geocentre, metres
  double lat_deg = 0;  // geocentric latitude, degrees
  double lon_deg = 0;  // longitude, degrees
};

// Geodetic to geocentric spherical coordinates on `ellipsoid` (BLH_RLAT).
Geocentric to_geocentric(const Ellipsoid& ellipsoid, const Geodetic& point);

// Geodetic to geocentric spherical; the longitude is passed through unchanged.
void BLH_RLAT(const GrsVector& GRS, const Triple& BLH, Triple& RLAT);
}  // namespace quendrill
