// The disturbing potential of a reduced model at a Cartesian point, in long double, written
// independently of the engines for numerical differentiation: fully normalized Legendre
// functions by the standard column recursion in sin(phi) (Holmes & Featherstone 2002, eqs.
// 11-13), the series summed degree by degree. T = (GM/r) sum_n (a/r)^n sum_m Pbar(n,m)
// (C cos m lambda + S sin m lambda) from degree 2 (and the degree-0 term when the model
// holds it). Slow: for low degrees and few points.
#pragma once

#include <cmath>
#include <vector>

#include "core/Ellipsoid.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"

namespace quendrill::testing {

using LD = long double;

struct Cartesian {
  LD X, Y, Z;
};

inline LD disturbing_potential_ld(const ReducedModel& model, const Cartesian& p) {
  const int N = model.max_degree;
  const LD rho = std::hypot(p.X, p.Y);
  const LD r = std::sqrt(rho * rho + p.Z * p.Z);
  const LD t = p.Z / r;  // sin(phi)
  const LD u = rho / r;  // cos(phi)
  const LD lambda = std::atan2(p.Y, p.X);
  const LD a_r = static_cast<LD>(model.ellipsoid.a) / r;
  // Pbar(n,m) column by column.
  std::vector<LD> P(triangle_alloc(N), 0.0L);
  LD Pmm = 1;
  for (int m = 0; m <= N; ++m) {
    if (m == 1) Pmm = std::sqrt(3.0L) * u;
    if (m > 1) Pmm *= std::sqrt((2.0L * m + 1) / (2.0L * m)) * u;
    P[cnm_index(m, m)] = Pmm;
    if (m + 1 <= N) P[cnm_index(m + 1, m)] = std::sqrt(2.0L * m + 3) * t * Pmm;
    for (int n = m + 2; n <= N; ++n) {
      const LD a = std::sqrt((2.0L * n - 1) * (2.0L * n + 1) / ((LD(n) - m) * (LD(n) + m)));
      const LD b = std::sqrt((2.0L * n + 1) * (LD(n) + m - 1) * (LD(n) - m - 1) /
                             ((LD(n) - m) * (LD(n) + m) * (2.0L * n - 3)));
      P[cnm_index(n, m)] = a * t * P[cnm_index(n - 1, m)] - b * P[cnm_index(n - 2, m)];
    }
  }
  LD sum = model.zero_degree ? static_cast<LD>(model.degree0) : 0.0L;
  LD q = a_r * a_r;
  for (int n = 2; n <= N; ++n, q *= a_r) {
    LD s = 0;
    for (int m = 0; m <= n; ++m) {
      const LD c = std::cos(m * lambda), sn = std::sin(m * lambda);
      s += P[cnm_index(n, m)] * (static_cast<LD>(model.C[cnm_index(n, m)]) * c +
                                 static_cast<LD>(model.S[cnm_index(n, m)]) * sn);
    }
    sum += q * s;
  }
  return static_cast<LD>(model.ellipsoid.GM) / r * sum;
}

// The normal potential U = V + centrifugal of the level ellipsoid `e` at a Cartesian point,
// in closed form in ellipsoidal-harmonic coordinates (u, beta) (Hofmann-Wellenhof & Moritz
// 2005, Physical Geodesy, eqs. 1-151 and 2-126):
//   U = (GM/E) atan(E/u) + (1/2) w^2 a^2 (q/q0) (sin^2 beta - 1/3) + (1/2) w^2 (u^2 + E^2) cos^2
//   beta, q(u) = (1/2) ((1 + 3 u^2/E^2) atan(E/u) - 3 u/E), q0 = q(b), E = sqrt(a^2 - b^2).
// Independent of the normal field of the engines (which sums zonal harmonics).
inline LD normal_potential_ld(const Ellipsoid& e, const Cartesian& p) {
  const LD a = e.a, b = a * (1 - static_cast<LD>(e.f)), w = e.omega, GM = e.GM;
  const LD E = std::sqrt(a * a - b * b);
  const LD rho2 = p.X * p.X + p.Y * p.Y, r2 = rho2 + p.Z * p.Z;
  const LD d = r2 - E * E;
  const LD u2 = 0.5L * d * (1 + std::sqrt(1 + 4 * E * E * p.Z * p.Z / (d * d)));
  const LD u = std::sqrt(u2);
  // sin^2 beta = Z^2 / u^2 (Z = u sin beta); cos^2 beta the rest.
  const LD sin2 = p.Z * p.Z / u2, cos2 = 1 - sin2;
  const auto q = [E](LD v) {
    return 0.5L * ((1 + 3 * v * v / (E * E)) * std::atan(E / v) - 3 * v / E);
  };
  return GM / E * std::atan(E / u) + 0.5L * w * w * a * a * (q(u) / q(b)) * (sin2 - 1.0L / 3) +
         0.5L * w * w * (u2 + E * E) * cos2;
}

// The Cartesian coordinates of a geodetic point on `e` (long double).
inline Cartesian to_cartesian(const Ellipsoid& e, LD lat_deg, LD lon_deg, LD h) {
  const LD pi = 3.141592653589793238462643383279502884L;
  const LD B = lat_deg * pi / 180, L = lon_deg * pi / 180;
  const LD f = e.f, e2 = f * (2 - f);
  const LD s = std::sin(B), c = std::fabs(lat_deg) == 90 ? 0.0L : std::cos(B);
  const LD Nr = static_cast<LD>(e.a) / std::sqrt(1 - e2 * s * s);
  return {(Nr + h) * c * std::cos(L), (Nr + h) * c * std::sin(L), (Nr * (1 - e2) + h) * s};
}

}  // namespace quendrill::testing
