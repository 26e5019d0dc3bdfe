// The normal field along one ellipsoid normal: the normal potential U and the magnitude of
// normal gravity |gamma| at the points Q = (lat, lon, h - zeta) below a point P = (lat, lon,
// h), as functions of zeta. What the proper height anomaly (Q on the telluroid: U(Q) =
// W(P) - (W0 - U0)) and the classical gravity anomaly (|g(P)| - |gamma(Q)|) need at every
// point of a parallel, whose points share lat and h (Heiskanen & Moritz 1967, sec. 2-13 and
// 8-3; Barthelmes 2013, GFZ STR 09/02, sec. 2.2 and 2.4.1).
//
// U(h - zeta) - U(h) and |gamma|(h - zeta) are smooth in zeta (their Taylor series fall by
// |zeta|/r ~ 4e-5 per term); on |zeta| <= reach they are interpolated at Chebyshev nodes
// (degree nodes-1, far below the rounding of the values), so a point costs a few
// operations. Beyond the reach the normal field is evaluated directly (Newton's method).
#pragma once

#include <array>

#include "core/Coordinates.hpp"
#include "core/NormalGravity.hpp"

namespace quendrill {

class NormalLine {
 public:
  static constexpr int nodes = 10;
  static constexpr double reach = 256;  // m: every height anomaly of the Earth lies within

  NormalLine() = default;
  // The line through (lat_deg, h_m) of `field` (kept by reference: it must outlive the line).
  NormalLine(const NormalGravityField& field, double lat_deg, double h_m);

  // U(h - zeta) - U(h), m^2/s^2.
  double potential_drop(double zeta) const;
  // |gamma| at h - zeta, m/s^2.
  double gamma_at(double zeta) const;
  // d|gamma|/dh at h, 1/s^2 (about -3.086e-6).
  double gamma_gradient() const;
  // The zeta with U(h - zeta) - U(h) = dU (m^2/s^2): the height anomaly of a point where
  // W(P) - (W0 - U0) - U(P) = dU. Newton's method to 1e-12 m.
  double solve(double dU) const;

 private:
  double direct_drop(double zeta, double& slope) const;

  const NormalGravityField* field_ = nullptr;
  double lat_deg_ = 0, h_ = 0, U_ = 0;
  std::array<double, nodes> drop_{}, drop_slope_{}, gamma_{}, gamma_slope_{};  // Chebyshev
};

}  // namespace quendrill
