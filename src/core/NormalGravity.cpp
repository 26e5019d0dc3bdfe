#include "core/NormalGravity.hpp"

#include <cmath>

#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/LegendrePolynomials.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

namespace {

constexpr double four_fifteenths = 0.26666666666666666;
constexpr double two_fifteenths = 0.13333333333333333;

// 2 q0 = sum_{j=1..12} (-1)^(j+1) 4j/((2j+1)(2j+3)) e'^(2j+1), summed for the squared
// second eccentricity ep2; returns the sum S (q0 = S/2).
double q0_series(double ep2) {
  double S = 0;
  for (int j = 1; j <= 12; ++j) {
    S = S + ((((ipow(-1.0, j + 1) * 4) * j) / (((j + j) + 1) * ((j + j) + 3))) * ipow(ep2, j)) *
                std::sqrt(ep2);
  }
  return S;
}

// J2 from the shape: J2 = (e^2/3)(1 - (2/15) m e'/q0).
double j2_from_shape(double GM, double a, double b, double w) {
  const double m = ((((w * w) * b) * a) * a) / GM;
  const double ep2 = ((a / b) * (a / b)) - 1;
  const double e2 = 1 - ((b / a) * (b / a));
  const double q0 = q0_series(ep2) * 0.5;
  const double ep = std::sqrt(ep2);
  return (e2 / 3) * (1 - (((two_fifteenths * m) * ep) / q0));
}

}  // namespace

void ELLIPSOIDPARA(GrsVector& GRS) {
  const double GM = GRS[1];
  const double a = GRS[2];
  const double w = GRS[4];
  if (GRS[3] > 0) {
    const double J2 = GRS[3];
    const double mt = (((w * a) * (w * a)) * a) / GM;
    const double c = (3 * J2) + mt;
    double e2 = c;
    double f = 0;
    for (int pass = 0; pass < 10; ++pass) {
      const double ep2 = e2 / (1 - e2);
      double p = 1 / (std::sqrt(1 - e2) * (1 - e2));
      double S = 0;
      double s = 1;
      for (int j = 1; j <= 12; ++j) {
        S = S + ((((s * 4) * j) / (((j + j) + 1) * ((j + j) + 3))) * p);
        p = p * ep2;
        s = -s;
      }
      e2 = c + (mt * ((four_fifteenths / S) - 1));
      f = 1 - std::sqrt(1 - e2);
    }
    const double b = (1 - f) * a;
    const double E = std::sqrt((a * a) - (b * b));
    GRS[5] = f;
    GRS[6] = ((GM / E) * std::atan(E / b)) + (((w * a) * (w * a)) / 3);
  } else if (GRS[5] > 0) {
    const double f = GRS[5];
    const double b = (1 - f) * a;
    const double ep2 = ((a / b) * (a / b)) - 1;
    const double E = std::sqrt((a * a) - (b * b));
    GRS[3] = j2_from_shape(GM, a, b, w);
    GRS[6] = ((GM / E) * std::atan(std::sqrt(ep2))) + (((w * a) * (w * a)) / 3);
  } else if (GRS[6] > 0) {
    const double U0 = GRS[6];
    const double f0 = 0.0033528197931254663;
    double b = a * (1 - f0);
    double E = std::sqrt((a * a) - (b * b));
    double d = 1;
    while (std::fabs(d) > 1e-5) {
      const double U = ((GM / E) * std::atan(E / b)) + (((w * a) * (w * a)) / 3);
      const double slope = -(GM / (E * E)) * std::atan(E / b) + GM / (E * b);  // dU/dE
      d = (U0 - U) / slope;
      E = E + d;
      b = std::sqrt((a * a) - (E * E));
    }
    GRS[5] = (a - b) / a;
    GRS[3] = j2_from_shape(GM, a, b, w);
  }
}

void NORMDJN(const GrsVector& GRS, DjnVector& DJN) {
  for (int n = 1; n <= djn_degree; ++n) DJN[n] = 0;
  DJN[2] = GRS[3];
  const double f = GRS[5];
  const double e2 = (2 - f) * f;
  for (int n = 4; n <= djn_degree; n += 2) {
    const int k = n / 2;
    DJN[n] = ((((ipow(-1.0, k + 1) * 3) * ipow(e2, k)) / (n + 1)) / (n + 3)) *
             ((1.0 - k) + (((5 * k) * DJN[2]) / e2));
  }
}

void CSTONORM(int N, const DjnVector& DJN, std::span<double> HC) {
  for (int n = 2; n <= N; n += 2) {
    HC[cnm_index(n, 0)] = HC[cnm_index(n, 0)] + DJN[n] / std::sqrt((n + n) + 1.0);
  }
}

void GNORMALFD(const Triple& BLH, NfeVector& NFE, const GrsVector& GRS) {
  DjnVector DJN{};
  NORMDJN(GRS, DJN);
  gnormalfd_with_djn(BLH, NFE, GRS, DJN);
}

namespace {

// The sums of GNORMALFD at BLH: the geocentric coordinates and
//   V1 = U, V2 = dU/dr, V3 = (1/r) dU/dtheta, V4 = d2U/dr2, V5 = (1/r^2) d2U/dtheta2
// (theta the geocentric colatitude), in the console program's arithmetic.
struct NormalSums {
  Triple RLAT{};
  double V1 = 0, V2 = 0, V3 = 0, V4 = 0, V5 = 0;
};

NormalSums normal_sums(const Triple& BLH, const GrsVector& GRS, const DjnVector& DJN) {
  constexpr double d2r = pi / 180;
  constexpr int nmax = 40;
  const double GM = GRS[1];
  const double a = GRS[2];
  const double w = GRS[4];
  double S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0;
  NormalSums out;
  BLH_RLAT(GRS, BLH, out.RLAT);
  const double r = out.RLAT[1];
  const double phi = out.RLAT[2];
  const double T = std::sin(phi * d2r);
  const double c = std::cos(phi * d2r);
  std::array<double, nmax + 1> PN{}, DP1{}, DP2{};
  LEGPN_DT2(PN, DP1, DP2, nmax, T);
  for (int k = 1; k <= nmax / 2; ++k) {
    const int n = 2 * k;
    const double q = std::exp(n * std::log(a / r));
    const double g = q * DJN[n];
    S1 = S1 + (g * PN[n]);
    S2 = S2 + ((g * PN[n]) * (n + 1));
    S3 = S3 + (g * DP1[n]);
    S4 = S4 + ((g * PN[n]) * ((k + 1) * (2 * k + 1)));
    S5 = S5 + (g * DP2[n]);
  }
  const double p = (w * r) * c;
  const double r3 = ipow(r, 3);
  out.V1 = ((GM / r) * (1 - S1)) + ((p * p) * 0.5);
  out.V2 = -((GM / (r * r)) * (1 - S2)) + (((w * w) * r) * (c * c));
  out.V3 = -((GM / (r * r)) * S3) + ((((w * w) * r) * c) * T);
  out.V4 = (((GM + GM) / r3) * (1 - S4)) + ((w * c) * (w * c));
  out.V5 = -((GM / r3) * S5) + ((w * w) * ((2 * (T * T)) - 1));
  return out;
}

}  // namespace

void gnormalfd_with_djn(const Triple& BLH, NfeVector& NFE, const GrsVector& GRS,
                        const DjnVector& DJN) {
  constexpr double d2r = pi / 180;
  const NormalSums s = normal_sums(BLH, GRS, DJN);
  NFE[4] = (std::atan(s.V3 / s.V2) / d2r) * 3600;
  NFE[5] = (std::atan(s.V5 / s.V4) / d2r) * 3600;
  NFE[2] = std::sqrt((s.V2 * s.V2) + (s.V3 * s.V3));
  NFE[3] = std::sqrt((s.V4 * s.V4) + (s.V5 * s.V5));
  NFE[1] = s.V1;
}

NormalGravityField::NormalGravityField(const Ellipsoid& ellipsoid) : GRS_(grs_vector(ellipsoid)) {
  NORMDJN(GRS_, DJN_);
}

NormalGravity NormalGravityField::at(const Geodetic& point) const {
  NfeVector NFE{};
  gnormalfd_with_djn(Triple{0.0, point.lat_deg, point.lon_deg, point.h_m}, NFE, GRS_, DJN_);
  return NormalGravity{NFE[1], NFE[2]};
}

NormalField NormalGravityField::field_at(const Geodetic& point) const {
  const NormalSums s =
      normal_sums(Triple{0.0, point.lat_deg, point.lon_deg, point.h_m}, GRS_, DJN_);
  NormalField f;
  f.U = s.V1;
  f.gamma = std::sqrt((s.V2 * s.V2) + (s.V3 * s.V3));
  f.r = s.RLAT[1];
  f.phic_deg = s.RLAT[2];
  f.d = (point.lat_deg - s.RLAT[2]) * RAD;
  // Spherical frame (radial up, north) to the geodetic one: a rotation by d about the east
  // axis; (1/r) dU/dphi = -V3.
  const double cd = std::cos(f.d), sd = std::sin(f.d);
  f.gamma_up = (cd * s.V2) - (sd * s.V3);
  f.gamma_north = -(sd * s.V2) - (cd * s.V3);
  return f;
}

void subtract_normal_zonals(const Ellipsoid& ellipsoid, std::span<double> C) {
  const GrsVector GRS = grs_vector(ellipsoid);
  DjnVector DJN{};
  NORMDJN(GRS, DJN);
  CSTONORM(djn_degree, DJN, C);
}

}  // namespace quendrill
