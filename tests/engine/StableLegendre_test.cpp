#include "engine/StableLegendre.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"
#include "reference/ReferenceLegendre.hpp"

namespace quendrill {
namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

// Geocentric latitudes in degrees, one per lane.
using LaneLatitudes = std::array<double, legendre_lanes>;

struct Arguments {
  Lanes t{}, u{};
};

// t = sin(phi), u = cos(phi), with the poles exact.
Arguments arguments(const LaneLatitudes& lat_deg) {
  Arguments x;
  for (int l = 0; l < legendre_lanes; ++l) {
    const double phi = lat_deg[l] * RAD;
    const bool pole = std::fabs(lat_deg[l]) == 90;
    x.t[l] = pole ? (lat_deg[l] > 0 ? 1.0 : -1.0) : std::sin(phi);
    x.u[l] = pole ? 0.0 : std::cos(phi);
  }
  return x;
}

// Calls f(n, m, P, dP, d2P) for every (n,m) with the lane values.
template <class F>
struct CallbackVisitor {
  F& f;
  int m = 0;
  void begin(int order) { m = order; }
  void term(int n, const Lanes& P, const Lanes& D, const Lanes& E) { f(n, m, P, D, E); }
  void end(int) {}
};

template <class F>
void sweep(int N, const LaneLatitudes& lat_deg, F&& f) {
  const auto tables = ColumnTables::of_degree(N);
  const Arguments x = arguments(lat_deg);
  CallbackVisitor<F> visit{f};
  legendre_sweep(*tables, x.t, x.u, visit);
}

// Latitudes from the equator to 89.999 degrees and both poles.
constexpr LaneLatitudes sweep_latitudes{0, 17.3, 45, -60.5, 80, 89, 89.999, 90};

// Two identities that hold for every degree, also where the sectorial values lie far below
// the smallest double: the sum over m of Pbar(n,m)^2 is 2n+1 (addition theorem), and
// Legendre's equation d2P + (t/u) dP + (n(n+1) - m^2/u^2) P = 0 (0 < u) ties the
// derivatives to the values, relative to the largest of its terms.
// Tolerances: rounding in a three-term recursion grows about linearly with the degree,
// 4 (n+1) eps, where the recursion's solutions are well apart; towards a pole (|t| -> 1,
// where they merge) and in the derivatives, which the values' own rounding drives, it grows
// like (n+1)^2 eps (Holmes & Featherstone 2002, sec. 3; Fukushima 2012, sec. 4): the
// residual of Legendre's equation stays within (16 (n+1) + (n+1)^2 / 32) eps of its terms.
struct IdentityCase {
  double lat_deg;
  bool quadratic;  // near a pole: the sum of squares within (n+1)^2 eps / 4
};
constexpr std::array<IdentityCase, legendre_lanes> identity_cases{{{0, false},
                                                                   {17.3, false},
                                                                   {45, false},
                                                                   {-60.5, false},
                                                                   {80, false},
                                                                   {89, true},
                                                                   {89.999, true},
                                                                   {90, true}}};

// (N, every: the degrees checked, n = 0, every, 2 every, ... and N; every order of each.)
class LegendreIdentities : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(LegendreIdentities, HoldAtEveryLatitude) {
  const auto [N, every] = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (N > 5400) GTEST_SKIP() << "degree 10800 in the release tests (0.93 GB of tables)";
#endif
  const auto checked_degree = [&, N = N, every = every](int n) { return n % every == 0 || n == N; };
  LaneLatitudes lat{};
  for (int l = 0; l < legendre_lanes; ++l) lat[l] = identity_cases[l].lat_deg;
  const Arguments x = arguments(lat);
  Lanes t_u{}, inv_u2{}, checked{};  // 0 at the pole, where Legendre's equation is singular
  for (int l = 0; l < legendre_lanes; ++l)
    if (x.u[l] != 0) t_u[l] = x.t[l] / x.u[l], inv_u2[l] = 1 / (x.u[l] * x.u[l]), checked[l] = 1;
  std::vector<Lanes> sum(static_cast<std::size_t>(N) + 1, Lanes{});
  Lanes worst_ode{};
  sweep(N, lat, [&](int n, int m, const Lanes& P, const Lanes& D, const Lanes& E) {
    if (!checked_degree(n)) return;
    sum[n] += P * P;
    const Lanes b = t_u * D, c = (n * (n + 1.0)) * P,
                d = ((static_cast<double>(m) * m) * inv_u2) * P;
    const Lanes res = ((E + b) + c) - d;
    const Lanes scale =
        (((E < 0 ? -E : E) + (b < 0 ? -b : b)) + (c < 0 ? -c : c)) + (d < 0 ? -d : d);
    const double n1 = n + 1.0;
    const Lanes ratio = (checked * (res < 0 ? -res : res)) /
                        ((scale + 1e-300) * ((16 * n1 + (n1 * n1) / 32) * eps));
    worst_ode = ratio > worst_ode ? ratio : worst_ode;
  });
  for (int l = 0; l < legendre_lanes; ++l) {
    bool sums_ok = true;
    for (int n = 0; n <= N && sums_ok; ++n) {
      if (!checked_degree(n)) continue;
      const double tol = identity_cases[l].quadratic
                             ? (n + 1) * ((n + 1) * eps) / 4 + 4 * (n + 1) * eps
                             : 4 * (n + 1) * eps;
      EXPECT_NEAR(sum[n][l] / (2 * n + 1), 1.0, tol) << "n " << n << " latitude " << lat[l];
      sums_ok = std::fabs(sum[n][l] / (2 * n + 1) - 1) <= tol;
    }
    EXPECT_LT(worst_ode[l], 1.0) << "latitude " << lat[l];
  }
}

// Degree 10800: the recursion tables take 0.93 GB.
INSTANTIATE_TEST_SUITE_P(HighDegrees, LegendreIdentities,
                         ::testing::Values(std::make_tuple(2190, 1), std::make_tuple(5400, 1),
                                           std::make_tuple(10800, 450)));

// Reference: the column recursion of Belikov (BELPNMDT), a different recursion of the
// exact engine, where its values do not underflow (degree 360, up to 80 degrees).
TEST(StableLegendre, AgreesWithBelikovsRecursionAtDegree360) {
  const int N = 360;
  constexpr LaneLatitudes lat{0, 5.5, -23.25, 37, 52.5, -66, 75, 80};
  const Arguments x = arguments(lat);
  std::vector<double> P(triangle_alloc(N)), D1(triangle_alloc(N)), D2(triangle_alloc(N));
  std::vector<std::vector<double>> ref_P, ref_D, ref_E;
  for (int l = 0; l < legendre_lanes; ++l) {
    BELPNMDT(P, D1, D2, N, x.t[l]);
    ref_P.push_back(P), ref_D.push_back(D1), ref_E.push_back(D2);
  }
  int compared = 0;
  sweep(N, lat, [&](int n, int m, const Lanes& Pv, const Lanes& Dv, const Lanes& Ev) {
    const std::size_t k = pnm_index(n, m);
    // Scale of the functions of degree n and their derivatives.
    const double s0 = std::sqrt(2.0 * n + 1), s1 = s0 * (n + 1), s2 = s1 * (n + 1);
    const double tol = 4 * (n + 1) * eps;
    for (int l = 0; l < legendre_lanes; ++l) {
      ASSERT_NEAR(Pv[l], ref_P[l][k], tol * s0) << n << " " << m << " lat " << lat[l];
      ASSERT_NEAR(Dv[l], ref_D[l][k], tol * s1) << n << " " << m << " lat " << lat[l];
      ASSERT_NEAR(Ev[l], ref_E[l][k], tol * s2) << n << " " << m << " lat " << lat[l];
      ++compared;
    }
  });
  EXPECT_EQ(compared, legendre_lanes * (N + 1) * (N + 2) / 2);
}

// Closed forms at the poles (t = +-1, u = 0): Pbar(n,0) = t^n sqrt(2n+1),
// dPbar(n,1)/dtheta = t^n sqrt(n(n+1)(2n+1)/2), d2Pbar(n,0)/dtheta2 =
// -t^n n(n+1)/2 sqrt(2n+1) (from P_n(cos theta) = 1 - n(n+1) theta^2/4 + ...); every other
// value and first derivative is 0, and so is every second derivative of order other than
// 0 and 2.
TEST(StableLegendre, PolesGiveTheLimits) {
  const int N = 2190;
  constexpr LaneLatitudes lat{90, -90, 90, -90, 90, -90, 90, -90};
  sweep(N, lat, [&](int n, int m, const Lanes& P, const Lanes& D, const Lanes& E) {
    for (int l = 0; l < 2; ++l) {
      const double sign_n = (l == 1 && n % 2 == 1) ? -1.0 : 1.0;  // t^n
      const double s = std::sqrt(2.0 * n + 1);
      // At t = +-1 the recursion loses like (n+1)^2 eps (see LegendreIdentities).
      const double tol = (4 * (n + 1) + (n + 1.0) * (n + 1) / 4) * eps;
      if (m == 0) {
        ASSERT_NEAR(P[l], sign_n * s, tol * s) << n;
        ASSERT_NEAR(E[l], -sign_n * (n * (n + 1.0) / 2) * s, tol * s * n * n) << n;
      } else {
        ASSERT_EQ(P[l], 0.0) << n << " " << m;
      }
      if (m == 1) {
        ASSERT_NEAR(D[l], sign_n * std::sqrt(n * (n + 1.0) * (2 * n + 1) / 2), tol * s * n) << n;
      } else {
        ASSERT_EQ(D[l], 0.0) << n << " " << m;
      }
      if (m != 0 && m != 2) {
        ASSERT_EQ(E[l], 0.0) << n << " " << m;
      }
    }
  });
}

// Equatorial symmetry, exact in floating point: Pbar(n,m)(-t) = (-1)^(n+m) Pbar(n,m)(t),
// the first derivative with the opposite sign, the second like the values. Lanes are
// independent: the same latitude gives the same bits in any lane (zeros may differ in sign
// between north and south).
TEST(StableLegendre, SouthMirrorsNorthBitForBit) {
  const int N = 1200;
  constexpr LaneLatitudes lat{12.5, -12.5, 71, -71, 88.5, -88.5, 12.5, 71};
  sweep(N, lat, [&](int n, int m, const Lanes& P, const Lanes& D, const Lanes& E) {
    const double s = (n + m) % 2 ? -1.0 : 1.0;
    for (int l = 0; l < 6; l += 2) {
      ASSERT_EQ(P[l + 1], s * P[l]) << n << " " << m;
      ASSERT_EQ(D[l + 1], -s * D[l]) << n << " " << m;
      ASSERT_EQ(E[l + 1], s * E[l]) << n << " " << m;
    }
    for (int l = 6; l < 8; ++l) {
      const int same = l == 6 ? 0 : 2;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(P[l]), std::bit_cast<std::uint64_t>(P[same]));
      ASSERT_EQ(std::bit_cast<std::uint64_t>(D[l]), std::bit_cast<std::uint64_t>(D[same]));
      ASSERT_EQ(std::bit_cast<std::uint64_t>(E[l]), std::bit_cast<std::uint64_t>(E[same]));
    }
  });
}

}  // namespace
}  // namespace quendrill
