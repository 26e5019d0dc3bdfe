// Coordinate conversions on the normal ellipsoid (a = GRS[2], f = GRS[5]):
// geodetic BLH (B, L in degrees, H in metres along the normal), geocentric spherical RLAT
// (r in metres, geocentric latitude and longitude in degrees) and Earth-centred Cartesian
// XYZ (metres; Z to the north pole, X to longitude 0). Angles cross every interface in
// degrees. The routines check nothing.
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
// Cartesian to geodetic by fixed-point iteration on B and H (tolerances 1e-12 rad and
// 1e-5 m, at most 100 passes). L is returned in [0, 360). A point on the polar axis gives
// B = +-90 by the sign of Z and H = |Z| - b.
void XYZ_BLH(const GrsVector& GRS, const Triple& XYZ, Triple& BLH);
// Geodetic to Cartesian.
void BLH_XYZ(const GrsVector& GRS, const Triple& BLH, Triple& XYZ);
// Geocentric spherical to Cartesian.
void RLAT_XYZ(const Triple& RLAT, Triple& XYZ);
// Cartesian to geocentric spherical through geodetic coordinates (longitude in [0, 360)).
void XYZ_RLAT(const GrsVector& GRS, const Triple& XYZ, Triple& RLAT);
// Geocentric spherical to geodetic through Cartesian coordinates.
void RLAT_BLH(const GrsVector& GRS, const Triple& RLAT, Triple& BLH);
// A local vector (east, north, up) at the point RLAT (RLAT[2] latitude, RLAT[3] longitude,
// degrees; RLAT[1] not read) to Cartesian components (dX, dY, dZ), same unit.
void RNL_XYZD(const Triple& RLAT, const Triple& ENU, Triple& DXYZ);

}  // namespace quendrill
