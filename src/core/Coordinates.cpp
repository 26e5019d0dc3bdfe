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

void XYZ_BLH(const GrsVector& GRS, const Triple& XYZ, Triple& BLH) {
  const double a = GRS[2];
  const double f = GRS[5];
  const double e2 = (2 - f) * f;
  const double X = XYZ[1];
  const double Y = XYZ[2];
  const double Z = XYZ[3];
  const double p = std::sqrt((X * X) + (Y * Y));
  double B;
  double H;
  // On the polar axis (or within rounding of it, where p/cos B is meaningless) the
  // latitude is +-90 degrees by the sign of Z and the height is counted from the pole.
  if (p <= std::fabs(Z) * 1e-15) {
    const double b = a * (1 - f);
    B = std::copysign(pi * 0.5, Z);
    H = std::fabs(Z) - b;
  } else {
    B = std::atan2(Z, p / (1 - e2));
    H = 0;
    constexpr int max_passes = 100;  // convergence is not assured near the geocentre
    for (int pass = 0; pass < max_passes; ++pass) {
      const double B0 = B;
      const double H0 = H;
      const double N = a / std::sqrt(1 - ((e2 * std::sin(B)) * std::sin(B)));
      H = (p / std::cos(B)) - N;
      B = std::atan2(Z, p * (1 - ((e2 * N) / (N + H))));
      // A comparison with NaN counts as within tolerance and ends the iteration.
      if (!(std::fabs(B - B0) > 1e-12) && !(std::fabs(H - H0) > 1e-5)) break;
    }
    B = B + pi * 0.5;
    B = std::fmod(B, pi);
    B = B - pi * 0.5;
  }
  double L = std::atan2(Y, X);
  L = std::fmod(L, pi + pi);
  if (L < 0) L = L + (pi + pi);
  BLH[1] = (B * 180) / pi;
  BLH[2] = (L * 180) / pi;
  BLH[3] = H;
}

void BLH_XYZ(const GrsVector& GRS, const Triple& BLH, Triple& XYZ) {
  const double a = GRS[2];
  const double f = GRS[5];
  const double e2 = (2 - f) * f;
  const double sB = std::sin(BLH[1] * RAD);
  const double cB = std::cos(BLH[1] * RAD);
  const double sL = std::sin(BLH[2] * RAD);
  const double cL = std::cos(BLH[2] * RAD);
  const double H = BLH[3];
  const double N = a / std::sqrt(1 - ((e2 * sB) * sB));
  XYZ[1] = ((N + H) * cB) * cL;
  XYZ[2] = ((N + H) * cB) * sL;
  XYZ[3] = ((N * (1 - e2)) + H) * sB;
}

void RLAT_XYZ(const Triple& RLAT, Triple& XYZ) {
  const double r = RLAT[1];
  const double phi = RLAT[2] * RAD;
  const double lam = RLAT[3] * RAD;
  XYZ[1] = std::cos(phi) * std::cos(lam);
  XYZ[2] = std::cos(phi) * std::sin(lam);
  XYZ[3] = std::sin(phi);
  XYZ[1] = XYZ[1] * r;
  XYZ[2] = XYZ[2] * r;
  XYZ[3] = XYZ[3] * r;
}

void XYZ_RLAT(const GrsVector& GRS, const Triple& XYZ, Triple& RLAT) {
  Triple BLH{};
  XYZ_BLH(GRS, XYZ, BLH);
  BLH_RLAT(GRS, BLH, RLAT);
}

void RLAT_BLH(const GrsVector& GRS, const Triple& RLAT, Triple& BLH) {
  Triple XYZ{};
  RLAT_XYZ(RLAT, XYZ);
  XYZ_BLH(GRS, XYZ, BLH);
}

void RNL_XYZD(const Triple& RLAT, const Triple& ENU, Triple& DXYZ) {
  const double sphi = std::sin(RLAT[2] * RAD);
  const double cphi = std::cos(RLAT[2] * RAD);
  const double slam = std::sin(RLAT[3] * RAD);
  const double clam = std::cos(RLAT[3] * RAD);
  const double e = ENU[1];
  const double n = ENU[2];
  const double u = ENU[3];
  DXYZ[1] = (((u * cphi) * clam) - ((n * sphi) * clam)) - (e * slam);
  DXYZ[2] = (((u * cphi) * slam) - ((n * sphi) * slam)) + (e * clam);
  DXYZ[3] = (u * sphi) + (n * cphi);
}

Geocentric to_geocentric(const Ellipsoid& ellipsoid, const Geodetic& point) {
  Triple RLAT{};
  BLH_RLAT(grs_vector(ellipsoid), Triple{0.0, point.lat_deg, point.lon_deg, point.h_m}, RLAT);
  return Geocentric{RLAT[1], RLAT[2], RLAT[3]};
}

}  // namespace quendrill
