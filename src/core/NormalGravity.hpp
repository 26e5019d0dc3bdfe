// The normal gravity field of a level ellipsoid of revolution (the ellipsoid's surface is
// an equipotential surface of its own attraction plus the centrifugal potential).
// References: Heiskanen & Moritz (1967), Physical Geodesy, sections 2-7 to 2-10;
// Moritz (1980), Geodetic Reference System 1980, Bull. Geod. 54:395-405.
#pragma once

#include <span>

#include "core/ConsoleVectors.hpp"
#include "core/Coordinates.hpp"
#include "core/Ellipsoid.hpp"

namespace quendrill {

// Completes the ellipsoid vector GRS (see ConsoleVectors.hpp). GM, a and omega are given; the
// mode is chosen from the entry values by strict comparisons with zero, in this order:
//   GRS[3] > 0: from J2, writes f and U0 (fixed-point iteration on e^2, 10 passes);
//   GRS[5] > 0: from f, writes J2 and U0;
//   GRS[6] > 0: from U0, writes J2 and f (Newton's method on the linear eccentricity E
//               with the analytic slope dU0/dE = -GM/E^2 atan(E/b) + GM/(E b)).
// Otherwise nothing is written. q0 is always evaluated by its 12-term power series.
void ELLIPSOIDPARA(GrsVector& GRS);

// Even zonal harmonics J_n (unnormalized, J2 > 0 for an oblate ellipsoid), n = 2..80, of
// the ellipsoid GRS (reads J2 = GRS[3] and f = GRS[5]); odd entries are 0.
//   J_2k = (-1)^(k+1) 3 e^2k / ((2k+1)(2k+3)) (1 - k + 5k J2/e^2)   (H&M eq. 2-92)
void NORMDJN(const GrsVector& GRS, DjnVector& DJN);

// Subtracts the normal field from fully normalized cosine coefficients in place:
// HC[n(n+1)/2] += J_n / sqrt(2n+1) for n = 2, 4, ..., N (J_n of the unnormalized zonal
// harmonics of the normal field enter with the opposite sign of C(n,0)).
void CSTONORM(int N, const DjnVector& DJN, std::span<double> HC);

// Normal field at the geodetic point BLH from the zonal series to degree 40 in geocentric
// coordinates plus the centrifugal potential: NFE[1] = U (m^2/s^2), NFE[2] = gamma, the
// magnitude of normal gravity (m/s^2), NFE[3] = |(V4, V5)| (1/s^2) with V4 = d2U/dr2 and
// V5 = (1/r^2) d2U/dtheta2, NFE[4] = atan(V3/V2) and NFE[5] = atan(V5/V4) (arc seconds).
void GNORMALFD(const Triple& BLH, NfeVector& NFE, const GrsVector& GRS);

// GNORMALFD with the zonal harmonics DJN of GRS already computed by NORMDJN (the same
// values, without computing them again for every point).
void gnormalfd_with_djn(const Triple& BLH, NfeVector& NFE, const GrsVector& GRS,
                        const DjnVector& DJN);

// Normal potential and normal gravity at a point.
struct NormalGravity {
  double U = 0;      // normal potential, gravitational plus centrifugal, m^2/s^2
  double gamma = 0;  // magnitude of normal gravity, m/s^2
};

// The normal field at a point with its direction: what the functionals beyond the console
// program's need (the potential, the gravity vector in the local geodetic frame).
struct NormalField {
  double U = 0;            // normal potential, gravitational plus centrifugal, m^2/s^2
  double gamma = 0;        // magnitude of normal gravity, m/s^2 (bit for bit NormalGravity's)
  double gamma_north = 0;  // normal gravity along the local geodetic north, m/s^2
  double gamma_up = 0;     // along the ellipsoid normal, positive up (so negative), m/s^2
  double r = 0;            // geocentric radius, m
  double phic_deg = 0;     // geocentric latitude, degrees
  double d = 0;            // geodetic minus geocentric latitude, radians (>= 0 in the north)
};

// The normal field of one ellipsoid at any number of points: GNORMALFD with the ellipsoid's
// zonal harmonics computed once.
class NormalGravityField {
 public:
  explicit NormalGravityField(const Ellipsoid& ellipsoid);
  NormalGravity at(const Geodetic& point) const;
  // The same sums with the gravity vector: the spherical components dU/dr and
  // (1/r) dU/dphi (phi geocentric) rotated by d into the geodetic frame.
  NormalField field_at(const Geodetic& point) const;

 private:
  GrsVector GRS_;
  DjnVector DJN_{};
};

// The normal field's even zonal harmonics, fully normalized, subtracted from the cosine
// coefficients C(n,0) at cnm_index(n,0) for the even n up to 80 (CSTONORM with the J_n of
// NORMDJN): C must hold degree 80.
void subtract_normal_zonals(const Ellipsoid& ellipsoid, std::span<double> C);

}  // namespace quendrill
