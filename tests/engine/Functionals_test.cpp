// The functionals of the element table through the fast engine, against definitions and
// identities computed independently: numerical differentiation of T in long double
// (LongDoubleSynthesis.hpp) for every derivative element, Laplace's equation and the
// symmetry of the tensor, W(P) = U(Q) for the proper height anomaly, the normal field at
// Q for the modern anomaly, the zero-degree term of EGM2008 on WGS84, the geoid and the
// classical anomaly against the level surface W = W0 solved in long double, the permanent
// tide's direct part, and the commission errors against sums of element values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/Elements.hpp"
#include "core/NormalGravity.hpp"
#include "core/TideSystem.hpp"
#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"
#include "support/LongDoubleSynthesis.hpp"
#include "support/SyntheticModel.hpp"

namespace quendrill {
namespace {

using testing::Cartesian;
using testing::LD;

// Values of `elements` at the points by the fast engine, element k of point i at [i][k].
std::vector<std::vector<double>> evaluate(const ReducedModel& model,
                                          const std::vector<Element>& elements,
                                          const std::vector<Geodetic>& points,
                                          const ReducedModel* topography = nullptr) {
  auto engine = make_fast_engine(model, elements, 1, topography);
  std::vector<double> flat(points.size() * elements.size());
  engine->compute(points, flat);
  std::vector<std::vector<double>> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    out[i].assign(flat.begin() + i * elements.size(), flat.begin() + (i + 1) * elements.size());
  return out;
}

// The synthetic field (Kaula spectrum) as T on WGS84, to degree N.
ReducedModel wgs84_field(int N) {
  ReducedModel m = make_synthetic_model(N);
  m.ellipsoid = wgs84_ellipsoid();
  m.degree0 = -7.5e-10;  // GM of EGM96 against WGS84's
  return m;
}

// Points over the globe: both poles (the frames along the input's meridian), near a pole,
// below the ellipsoid, a mountain and a low orbit.
const std::vector<Geodetic> points = {
    {45.25, 10.5, 1000},  {-33.9, 18.4, 400000}, {27.988, 86.925, 8848},
    {0.0, -170.0, -400},  {90.0, 30.0, 0},       {-90.0, -45.0, 2500},
    {89.9999, 200.0, 50}, {-71.5, 300.0, 12000}, {12.0, 123.4, 0},
};

// ---------------------------------------------------------------- numerical derivatives

struct Vec {
  LD x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(LD s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }

// The local frames at a point: spherical (north and up along the geocentric latitude) and
// geodetic (up along the ellipsoid normal), both with the input's meridian.
struct Frames {
  Cartesian P;
  Vec sph_n, sph_e, sph_u, geo_n, geo_u;
};

Frames frames(const Ellipsoid& e, const Geodetic& p) {
  Frames f;
  f.P = testing::to_cartesian(e, p.lat_deg, p.lon_deg, p.h_m);
  const LD pi = 3.141592653589793238462643383279502884L;
  const LD L = p.lon_deg * pi / 180, B = p.lat_deg * pi / 180;
  const LD phic = std::atan2(f.P.Z, std::hypot(f.P.X, f.P.Y));
  const LD cB = std::fabs(p.lat_deg) == 90 ? 0.0L : std::cos(B);
  f.sph_u = {std::cos(phic) * std::cos(L), std::cos(phic) * std::sin(L), std::sin(phic)};
  f.sph_n = {-std::sin(phic) * std::cos(L), -std::sin(phic) * std::sin(L), std::cos(phic)};
  f.sph_e = {-std::sin(L), std::cos(L), 0};
  f.geo_u = {cB * std::cos(L), cB * std::sin(L), std::sin(B)};
  f.geo_n = {-std::sin(B) * std::cos(L), -std::sin(B) * std::sin(L), cB};
  return f;
}

// Central differences of T with step s (m) around P.
struct Differences {
  const ReducedModel& model;
  Cartesian P;
  LD s = 10;
  LD T(Vec d) const {
    return testing::disturbing_potential_ld(model, {P.X + d.x, P.Y + d.y, P.Z + d.z});
  }
  LD first(Vec a) const { return (T(s * a) - T(-s * a)) / (2 * s); }
  LD second(Vec a) const { return (T(s * a) - 2 * T({0, 0, 0}) + T(-s * a)) / (s * s); }
  // d2T/da db by the cross stencil.
  LD mixed(Vec a, Vec b) const {
    return (T(s * (a + b)) - T(s * (a + -1 * b)) - T(s * (-1 * a + b)) + T(-s * (a + b))) /
           (4 * s * s);
  }
  // The same from second derivatives along the diagonals (a +- b)/sqrt(2).
  LD mixed_diagonal(Vec a, Vec b) const {
    const LD h = 1 / std::sqrt(2.0L);
    return (second(h * (a + b)) - second(h * (a + -1 * b))) / 2;
  }
};

// Every element that is a derivative of T, at every point, against numerical
// differentiation: agreement to 1e-6 of max(|value|, the size of its kind at the point).
TEST(Functionals, DerivativeElementsMatchNumericalDifferentiation) {
  const ReducedModel model = wgs84_field(40);
  ReducedModel with_degree0_model = model;
  const ReducedModel& with_degree0 = with_degree0_model;
  with_degree0_model.zero_degree = true;
  const std::vector<Element> elements = {Element::gravity_disturbance_sa,
                                         Element::gravity_disturbance_north,
                                         Element::gravity_disturbance_east,
                                         Element::gravity_disturbance_up,
                                         Element::T_xx,
                                         Element::T_yy,
                                         Element::T_zz,
                                         Element::T_xy,
                                         Element::T_xz,
                                         Element::T_yz,
                                         Element::xi,
                                         Element::eta,
                                         Element::gravity_anomaly_sa,
                                         Element::disturbing_potential,
                                         Element::gravity_disturbance};
  const NormalGravityField normal(model.ellipsoid);
  for (const ReducedModel* m : {&model, &with_degree0}) {
    const auto values = evaluate(*m, elements, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Frames F = frames(m->ellipsoid, points[i]);
      const Differences d{*m, F.P};
      const LD mgal = 1e5, eotvos = 1e9, arcsec = 3600 * 180 / 3.141592653589793238L;
      const NormalField g = normal.field_at(points[i]);
      const LD r = std::sqrt(F.P.X * F.P.X + F.P.Y * F.P.Y + F.P.Z * F.P.Z);
      const LD Tn = d.first(F.sph_n), Te = d.first(F.sph_e), Tu = d.first(F.sph_u);
      const LD Gn = d.first(F.geo_n), Gu = d.first(F.geo_u);
      // |gamma + delta| - |gamma| with the numerical delta in the geodetic frame.
      const LD gn = g.gamma_north + Gn, gu = g.gamma_up + Gu;
      const LD exact_disturbance = std::sqrt(gn * gn + Te * Te + gu * gu) - LD(g.gamma);
      const std::array<LD, 15> expected = {-Tu * mgal,
                                           Gn * mgal,
                                           Te * mgal,
                                           Gu * mgal,
                                           d.second(F.sph_n) * eotvos,
                                           d.second(F.sph_e) * eotvos,
                                           d.second(F.sph_u) * eotvos,
                                           d.mixed(F.sph_n, F.sph_e) * eotvos,
                                           d.mixed(F.sph_n, F.sph_u) * eotvos,
                                           d.mixed(F.sph_e, F.sph_u) * eotvos,
                                           -Tn / g.gamma * arcsec,
                                           -Te / g.gamma * arcsec,
                                           (-Tu - 2 * d.T({0, 0, 0}) / r) * mgal,
                                           d.T({0, 0, 0}),
                                           exact_disturbance * mgal};
      // Sizes: the gradient's and the tensor's at the point.
      const LD gradient = std::sqrt(Tn * Tn + Te * Te + Tu * Tu) * mgal;
      LD tensor = 0;
      for (std::size_t k = 4; k < 10; ++k) tensor = std::max(tensor, std::fabs(expected[k]));
      for (std::size_t k = 0; k < elements.size(); ++k) {
        const LD size = k < 4 || k >= 12 ? gradient
                        : k < 10         ? tensor
                                         : gradient / mgal / g.gamma * arcsec;
        const LD scale = std::max(std::fabs(expected[k]), k == 13 ? 0.0L : size);
        EXPECT_NEAR(values[i][k], static_cast<double>(expected[k]),
                    static_cast<double>(1e-6L * scale))
            << element_name(elements[k]) << " at point " << i
            << (m->zero_degree ? " with the degree-0 term" : "");
      }
    }
  }
}

// Laplace's equation and the symmetry of the tensor: the trace of the six components
// vanishes (to 1e-9 of the tensor: 11 m from a pole T_yy, from 1/cos^2 phi terms, keeps
// about 1e-10 of it), and the mixed components equal the numerical Hessian in rotated axes (second
// derivatives along the diagonals), an estimate independent of the cross stencil.
TEST(Functionals, TensorIsTracelessAndSymmetric) {
  const ReducedModel model = wgs84_field(40);
  const std::vector<Element> elements = {Element::T_xx,       Element::T_yy, Element::T_zz,
                                         Element::T_xy,       Element::T_xz, Element::T_yz,
                                         Element::laplace_sum};
  const auto values = evaluate(model, elements, points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& v = values[i];
    double size = 0;
    for (int k = 0; k < 6; ++k) size = std::max(size, std::fabs(v[k]));
    EXPECT_NEAR(v[0] + v[1] + v[2], 0.0, 1e-9 * size) << "point " << i;
    EXPECT_NEAR(v[6], 0.0, 1e-9 * size) << "point " << i;
    const Frames F = frames(model.ellipsoid, points[i]);
    const Differences d{model, F.P};
    const std::array<std::pair<Vec, Vec>, 3> axes = {
        std::pair{F.sph_n, F.sph_e}, std::pair{F.sph_n, F.sph_u}, std::pair{F.sph_e, F.sph_u}};
    for (int k = 0; k < 3; ++k) {
      const double diagonal =
          static_cast<double>(d.mixed_diagonal(axes[k].first, axes[k].second) * 1e9L);
      EXPECT_NEAR(v[3 + k], diagonal, 1e-6 * size)
          << element_name(elements[3 + k]) << " point " << i;
    }
  }
}

// ---------------------------------------------------------------- normal field at Q

struct ReferenceCase {
  double dW;  // W0 - U0 of the zero-degree term, m^2/s^2
  bool zero_degree;
};
void PrintTo(const ReferenceCase& c, std::ostream* os) {
  *os << "dW=" << c.dW << (c.zero_degree ? " with" : " without") << " zero degree";
}

class HeightAnomaly : public ::testing::TestWithParam<ReferenceCase> {};

// The proper height anomaly puts Q on the telluroid, U(Q) = U(P) + T(P) - (W0 - U0), with
// U from the normal field's own evaluation at Q; the modern anomaly is |g(P)| - |gamma(Q)|,
// so it differs from the exact disturbance by |gamma(P)| - |gamma(Q)|.
TEST_P(HeightAnomaly, PutsQOnTheTelluroid) {
  ReducedModel model = wgs84_field(60);
  model.zero_degree = GetParam().zero_degree;
  model.dW = GetParam().dW;
  const NormalGravityField normal(model.ellipsoid);
  const std::vector<Element> elements = {Element::height_anomaly, Element::disturbing_potential,
                                         Element::gravity_anomaly, Element::gravity_disturbance,
                                         Element::height_anomaly_ell};
  const auto values = evaluate(model, elements, points);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Geodetic& P = points[i];
    const double zeta = values[i][0], T = values[i][1];
    const Geodetic Q{P.lat_deg, P.lon_deg, P.h_m - zeta};
    const NormalField at_P = normal.field_at(P), at_Q = normal.field_at(Q);
    EXPECT_NEAR(at_Q.U - at_P.U, T - model.dW, 1e-6) << "point " << i;
    // 1e-8 mGal: the normal line's interpolation against the direct sums, 1e-14 of gamma.
    EXPECT_NEAR(values[i][2] - values[i][3], (at_P.gamma - at_Q.gamma) * 1e5, 1e-8)
        << "point " << i;
    // The height anomaly on the ellipsoid differs by the change of gamma along PQ.
    EXPECT_NEAR(values[i][0], values[i][4], 2e-5 * std::fabs(values[i][4]) + 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, HeightAnomaly,
                         ::testing::Values(ReferenceCase{0, false}, ReferenceCase{0, true},
                                           ReferenceCase{-1.6, true}, ReferenceCase{30, true}));

// The zero-degree term of EGM2008 on WGS84: NGA publishes -0.41 m, from GM = 3986004.415e8
// of the model against WGS84's 3986004.418e8 and from W0 = U0 of its tide-free mean-earth
// ellipsoid (a = 6378136.58 m, 1/f = 298.257686, the model's GM; Pavlis et al. 2012, J.
// Geophys. Res. 117, B04406). With a field without harmonics only the term is left:
// zeta0 = (GM - GM_ell)/(r gamma) - (W0 - U0)/gamma.
TEST(Functionals, ZeroDegreeTermOfEgm2008OnWgs84) {
  ReducedModel model = make_synthetic_model(2);
  std::fill(model.C.begin(), model.C.end(), 0.0);
  std::fill(model.S.begin(), model.S.end(), 0.0);
  model.ellipsoid = wgs84_ellipsoid();
  const double GM_egm2008 = 3986004.415e8;
  const Ellipsoid mean_earth =
      Ellipsoid::from_flattening("mean earth", GM_egm2008, 6378136.58, 1 / 298.257686, 7292115e-11);
  model.degree0 = GM_egm2008 / model.ellipsoid.GM - 1;
  model.zero_degree = true;
  model.dW = mean_earth.U0 - model.ellipsoid.U0;
  EXPECT_NEAR(mean_earth.U0, 62636855.67, 0.01);
  const std::vector<Geodetic> on_ellipsoid = {{0, 0, 0}, {45, 90, 0}, {90, 0, 0}, {-60, 200, 0}};
  const auto values =
      evaluate(model, {Element::height_anomaly_ell, Element::height_anomaly}, on_ellipsoid);
  for (const auto& v : values) {
    EXPECT_NEAR(v[0], -0.41, 0.005);
    EXPECT_LT(v[0], 0.0);
    EXPECT_NEAR(v[1], v[0], 1e-4);
  }
  // The point form varies with gamma and r: larger at the equator than at the pole.
  EXPECT_LT(values[0][0], values[2][0]);
}

// Mean-tide results: the heights get the equilibrium tide as published, H0 sqrt(5/(4 pi))
// P2(sin phi) (Ekman 1989: 9.9 - 29.6 sin^2 phi cm); gravity on the ellipsoid the direct
// part of the permanent tide, -30.4 + 91.2 sin^2 phi microGal (Ekman 1989; Maekinen & Ihde
// 2009, IAG Symposia 133:81), the potentials the tidal potential, about gamma times the
// equilibrium tide; the east-west elements and the trace of the tensor nothing.
TEST(Functionals, MeanTideAddsThePermanentTidesDirectPartToEveryElement) {
  ReducedModel model = wgs84_field(20);
  ReducedModel mean = model;
  mean.tide_direct = true;
  const std::vector<Element> elements = {Element::height_anomaly,
                                         Element::height_anomaly_ell,
                                         Element::gravity_disturbance,
                                         Element::gravity,
                                         Element::disturbing_potential,
                                         Element::potential,
                                         Element::eta,
                                         Element::laplace_sum,
                                         Element::T_xy,
                                         Element::gravity_anomaly_sa,
                                         Element::gravity_anomaly_cl,
                                         Element::geoid};
  const ReducedModel flat_topography = [] {
    ReducedModel t;
    t.C.assign(triangle_alloc(0), 0.0);
    t.S.assign(triangle_alloc(0), 0.0);
    return t;
  }();
  std::vector<Geodetic> on_ellipsoid = points;
  for (Geodetic& p : on_ellipsoid) p.h_m = 0;
  const auto zero = evaluate(model, elements, on_ellipsoid, &flat_topography);
  const auto with = evaluate(mean, elements, on_ellipsoid, &flat_topography);
  for (std::size_t i = 0; i < on_ellipsoid.size(); ++i) {
    const double s = std::sin(on_ellipsoid[i].lat_deg * RAD);
    const double ekman = 0.0992 - 0.2977 * s * s;
    const auto change = [&](int k) { return with[i][k] - zero[i][k]; };
    EXPECT_NEAR(change(0), ekman, 1e-4) << i;
    EXPECT_NEAR(change(1), permanent_tide_height(on_ellipsoid[i].lat_deg), 1e-12) << i;
    EXPECT_NEAR(change(2) * 1000, -30.4 + 91.2 * s * s, 0.5) << i;  // microGal
    EXPECT_NEAR(change(3) * 1000, -30.4 + 91.2 * s * s, 0.5) << i;
    const double gamma = NormalGravityField(model.ellipsoid).field_at(on_ellipsoid[i]).gamma;
    // The published height is W_p/g on a sphere in the geodetic latitude: 2 % apart at the
    // poles, where r = b, and up to 1 mm of height where the two latitudes differ most.
    EXPECT_NEAR(change(4), gamma * ekman, 0.02 * std::fabs(gamma * ekman) + gamma * 1.5e-3) << i;
    EXPECT_NEAR(change(5), change(4), 1e-7) << i;
    EXPECT_EQ(with[i][6], zero[i][6]) << i;
    EXPECT_NEAR(with[i][7], 0.0, 1e-9) << i;
    EXPECT_EQ(with[i][8], zero[i][8]) << i;
    // The anomalies: the gravity change and the heights' (0.3086 mGal/m times the tide).
    EXPECT_GT(std::fabs(change(9)), 1e-3) << i;
    EXPECT_NEAR(change(10), change(2) - 0.3086 * ekman, 2e-3) << i;
    EXPECT_NEAR(change(11), ekman, 1e-4) << i;
  }
}

// ---------------------------------------------------------------- the geoid

// The gravity potential W = U + T of a model at a geodetic point and the height above the
// ellipsoid point (lat, lon) of its level surface W = U0 + (W0 - U0), all in long double from
// the closed form of U and the direct sum of T (LongDoubleSynthesis.hpp): the definition,
// solved by the secant method to 1e-9 m.
struct LevelSurface {
  const ReducedModel& model;
  LD W(LD lat, LD lon, LD h) const {
    const Cartesian P = testing::to_cartesian(model.ellipsoid, lat, lon, h);
    return testing::normal_potential_ld(model.ellipsoid, P) +
           testing::disturbing_potential_ld(model, P);
  }
  LD U0() const {
    return testing::normal_potential_ld(model.ellipsoid,
                                        testing::to_cartesian(model.ellipsoid, 0, 0, 0));
  }
  LD height(LD lat, LD lon) const {
    const LD target = U0() + static_cast<LD>(model.dW);
    LD h0 = 0, h1 = 1, f0 = W(lat, lon, h0) - target, f1 = W(lat, lon, h1) - target;
    for (int k = 0; k < 60 && std::fabs(h1 - h0) > 1e-9L; ++k) {
      const LD h2 = h1 - f1 * (h1 - h0) / (f1 - f0);
      h0 = h1, f0 = f1, h1 = h2, f1 = W(lat, lon, h1) - target;
    }
    return h1;
  }
  // |grad W| by central differences along X, Y, Z (step 5 m).
  LD gravity(LD lat, LD lon, LD h) const {
    const Cartesian P = testing::to_cartesian(model.ellipsoid, lat, lon, h);
    const auto at = [&](LD dx, LD dy, LD dz) {
      const Cartesian Q{P.X + dx, P.Y + dy, P.Z + dz};
      return testing::normal_potential_ld(model.ellipsoid, Q) +
             testing::disturbing_potential_ld(model, Q);
    };
    const LD s = 5;
    const LD gx = (at(s, 0, 0) - at(-s, 0, 0)) / (2 * s);
    const LD gy = (at(0, s, 0) - at(0, -s, 0)) / (2 * s);
    const LD gz = (at(0, 0, s) - at(0, 0, -s)) / (2 * s);
    return std::sqrt(gx * gx + gy * gy + gz * gz);
  }
  // Normal gravity on the ellipsoid by Somigliana's closed formula (Moritz 1980, GRS80,
  // eq. for gamma), gamma_a and gamma_b from the same closed form of U along the axes.
  LD normal_gravity_on_ellipsoid(LD lat) const {
    const Ellipsoid& e = model.ellipsoid;
    const auto g = [&](LD X, LD Z, LD dX, LD dZ) {
      const Cartesian A{X + dX, 0, Z + dZ}, B{X - dX, 0, Z - dZ};
      return -(testing::normal_potential_ld(e, A) - testing::normal_potential_ld(e, B)) / 2;
    };
    const LD a = e.a, b = a * (1 - static_cast<LD>(e.f)), s = 1;
    const LD ga = g(a, 0, s, 0) / s, gb = g(0, b, 0, s) / s;
    const LD pi = 3.141592653589793238462643383279502884L;
    const LD c = std::cos(lat * pi / 180), sn = std::sin(lat * pi / 180);
    return (a * ga * c * c + b * gb * sn * sn) / std::sqrt(a * a * c * c + b * b * sn * sn);
  }
};

// A synthetic topography to degree 60: a mean height, a north-south tilt that makes land and
// sea, and the Kaula field's pattern scaled to heights of kilometres.
ReducedModel synthetic_topography() {
  ReducedModel topo = make_synthetic_model(60, 7);
  for (double& c : topo.C) c *= 2e8;
  for (double& c : topo.S) c *= 2e8;
  topo.C[cnm_index(0, 0)] = 200;
  topo.C[cnm_index(1, 0)] = 900;
  return topo;
}

// Heights of the topography at a geodetic latitude, in long double: the surface harmonics
// of the topography models are functions of the geodetic latitude.
LD topography_height(const ReducedModel& topo, LD lat, LD lon) {
  // disturbing_potential_ld sums from degree 2 with (GM/r)(a/r)^n: evaluate degrees 0 and 1
  // directly and the rest on the unit sphere with GM = 1 at r = a = 1.
  ReducedModel unit = topo;
  unit.ellipsoid.GM = 1;
  unit.ellipsoid.a = 1;
  const LD pi = 3.141592653589793238462643383279502884L;
  const LD B = lat * pi / 180, L = lon * pi / 180;
  const Cartesian on_sphere{std::cos(B) * std::cos(L), std::cos(B) * std::sin(L), std::sin(B)};
  const LD rest = testing::disturbing_potential_ld(unit, on_sphere);
  const LD P10 = std::sqrt(3.0L) * std::sin(B);
  const LD P11 = std::sqrt(3.0L) * std::cos(B);
  return topo.C[cnm_index(0, 0)] + topo.C[cnm_index(1, 0)] * P10 +
         P11 * (topo.C[cnm_index(1, 1)] * std::cos(L) + topo.S[cnm_index(1, 1)] * std::sin(L)) +
         rest;
}

const std::vector<Geodetic> geoid_points = {
    {40, 10, 0},    {75, -100, 3000}, {-20, 45, 0}, {90, 0, 0},   {0.5, 5, 0},
    {33, 80, 5000}, {-65, 150, 1200}, {12, 300, 0}, {-89, 20, 0}, {58, 200, 8000}};

// The geoid is N_ext - 2 pi G rho H^2/gamma_0 on land, N_ext at sea (Barthelmes 2013, sec. 3.1
// and 4.2): N_ext the height of the level surface W = W0 of the continued field, solved in
// the test from the closed-form normal potential and the direct sum of T; H the topography at
// the geodetic latitude; gamma_0 Somigliana's. Agreement to 1 mm is asked, to 0.1 mm is
// found (the engine continues T to first order in N). The same value at every height of
// the point, and another density scales the plate term.
TEST(Functionals, GeoidIsTheContinuedLevelSurfaceLessTheBouguerPlate) {
  ReducedModel model = wgs84_field(60);
  model.zero_degree = true;
  model.dW = 1.7;  // W0 - U0 of some W0
  const ReducedModel topo = synthetic_topography();
  const LevelSurface level{model};
  for (const double rho : {2670.0, 1000.0}) {
    model.topography_density = rho;
    const auto values =
        evaluate(model, {Element::geoid, Element::height_anomaly}, geoid_points, &topo);
    int land = 0;
    for (std::size_t i = 0; i < geoid_points.size(); ++i) {
      const Geodetic& p = geoid_points[i];
      const LD N_ext = level.height(p.lat_deg, p.lon_deg);
      const LD H = topography_height(topo, p.lat_deg, p.lon_deg);
      const LD pi = 3.141592653589793238462643383279502884L;
      LD expected = N_ext;
      if (H > 0) {
        ++land;
        expected -=
            2 * pi * 6.67430e-11L * rho * H * H / level.normal_gravity_on_ellipsoid(p.lat_deg);
      }
      EXPECT_NEAR(values[i][0], static_cast<double>(expected), 1e-3)
          << "point " << i << " H " << static_cast<double>(H) << " rho " << rho;
    }
    EXPECT_GE(land, 2);  // both branches are tried
    EXPECT_LE(land, 8);
  }
}

// The classical anomaly is gravity on the geoid minus normal gravity on the ellipsoid
// (Barthelmes 2013, sec. 2.4.1): |grad W| at the height N_ext above the point of the
// ellipsoid, by numerical differentiation of the long double W, minus Somigliana's gamma;
// to 1e-4 mGal (the engine continues the disturbance to first order). It is the same at
// h = 0 and h = 5000 m, and the modern anomaly is not.
TEST(Functionals, ClassicalAnomalyIsGravityOnTheGeoidMinusNormalGravityOnTheEllipsoid) {
  ReducedModel model = wgs84_field(60);
  const LevelSurface level{model};
  std::vector<Geodetic> low = geoid_points, high = geoid_points;
  for (Geodetic& p : low) p.h_m = 0;
  for (Geodetic& p : high) p.h_m = 5000;
  const std::vector<Element> e = {Element::gravity_anomaly_cl, Element::gravity_anomaly};
  const auto at_0 = evaluate(model, e, low);
  const auto at_5000 = evaluate(model, e, high);
  for (std::size_t i = 0; i < low.size(); ++i) {
    const Geodetic& p = low[i];
    const LD N = level.height(p.lat_deg, p.lon_deg);
    const LD expected =
        (level.gravity(p.lat_deg, p.lon_deg, N) - level.normal_gravity_on_ellipsoid(p.lat_deg)) *
        1e5L;
    EXPECT_NEAR(at_0[i][0], static_cast<double>(expected), 1e-4) << "point " << i;
    EXPECT_EQ(at_0[i][0], at_5000[i][0]) << "point " << i;
    EXPECT_GT(std::fabs(at_5000[i][1] - at_0[i][1]), 1e-3) << "point " << i;
  }
}

// ---------------------------------------------------------------- commission errors

// A model whose only non-zero sigma is sigma_C(n,m) (or sigma_S): the error of a linear
// element is the magnitude of the element of a model whose only coefficient is that sigma.
// Compared to 3e-8 of the element's largest value over the points (of the tensor's for a
// gradient): where the term has a zero in the longitude, the error comes from a cosine
// series in 2 m lambda, sqrt(K^2 (1 + cos(pi))/2), which keeps about sqrt(eps) of K; near a
// pole T_yy of an order-1 term is O(cos phi) of the tensor and keeps 1e-11 of the tensor.
struct OneSigma {
  int n, m;
  bool sine;
};
void PrintTo(const OneSigma& s, std::ostream* os) {
  *os << "sigma " << (s.sine ? 'S' : 'C') << '(' << s.n << ',' << s.m << ')';
}
class ErrorOfOneCoefficient : public ::testing::TestWithParam<OneSigma> {};

const std::vector<Element> linear = {Element::disturbing_potential,
                                     Element::height_anomaly_ell,
                                     Element::gravity_anomaly_sa,
                                     Element::gravity_disturbance_sa,
                                     Element::xi,
                                     Element::eta,
                                     Element::T_xx,
                                     Element::T_yy,
                                     Element::T_zz,
                                     Element::T_xy,
                                     Element::T_xz,
                                     Element::T_yz};

TEST_P(ErrorOfOneCoefficient, IsTheMagnitudeOfItsTerm) {
  const auto [n, m, sine] = GetParam();
  ReducedModel model = wgs84_field(12);
  model.sigma_C.assign(model.C.size(), 0.0);
  model.sigma_S.assign(model.S.size(), 0.0);
  (sine ? model.sigma_S : model.sigma_C)[cnm_index(n, m)] = 3e-8;
  ReducedModel term = model;
  std::fill(term.C.begin(), term.C.end(), 0.0);
  std::fill(term.S.begin(), term.S.end(), 0.0);
  (sine ? term.S : term.C)[cnm_index(n, m)] = 3e-8;
  std::vector<Element> errors;
  for (const Element e : linear) errors.push_back(*error_element(e));
  const auto sigma = evaluate(model, errors, points);
  const auto value = evaluate(term, linear, points);
  std::vector<double> scale(linear.size(), 0.0);
  for (std::size_t k = 0; k < linear.size(); ++k)
    for (std::size_t i = 0; i < points.size(); ++i)
      scale[k] = std::max(scale[k], std::fabs(value[i][k]));
  const double tensor = *std::max_element(scale.begin() + 6, scale.end());
  for (std::size_t k = 6; k < linear.size(); ++k) scale[k] = tensor;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t k = 0; k < linear.size(); ++k) {
      // (A zonal term has no east-west derivatives: values and errors are 0.)
      EXPECT_NEAR(sigma[i][k], std::fabs(value[i][k]), 3e-8 * scale[k])
          << element_name(errors[k]) << " point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, ErrorOfOneCoefficient,
                         ::testing::Values(OneSigma{2, 0, false}, OneSigma{3, 1, false},
                                           OneSigma{3, 1, true}, OneSigma{5, 2, true},
                                           OneSigma{7, 7, false}, OneSigma{12, 5, true}));

// All sigmas equal to one value s: the variance is the direct sum over every coefficient
// of the element of a model holding s in that coefficient alone, squared.
TEST(Functionals, ErrorWithEqualSigmasIsTheDirectSum) {
  const int N = 8;
  const double s = 2e-8;
  ReducedModel model = wgs84_field(N);
  model.sigma_C.assign(model.C.size(), 0.0);
  model.sigma_S.assign(model.S.size(), 0.0);
  for (int n = 2; n <= N; ++n)
    for (int m = 0; m <= n; ++m) {
      model.sigma_C[cnm_index(n, m)] = s;
      if (m > 0) model.sigma_S[cnm_index(n, m)] = s;
    }
  std::vector<Element> errors;
  for (const Element e : linear) errors.push_back(*error_element(e));
  const auto sigma = evaluate(model, errors, points);
  std::vector<std::vector<double>> sum(points.size(), std::vector<double>(linear.size(), 0.0));
  ReducedModel term = model;
  for (int n = 2; n <= N; ++n)
    for (int m = 0; m <= n; ++m)
      for (const bool sine : {false, true}) {
        if (sine && m == 0) continue;
        std::fill(term.C.begin(), term.C.end(), 0.0);
        std::fill(term.S.begin(), term.S.end(), 0.0);
        (sine ? term.S : term.C)[cnm_index(n, m)] = s;
        const auto v = evaluate(term, linear, points);
        for (std::size_t i = 0; i < points.size(); ++i)
          for (std::size_t k = 0; k < linear.size(); ++k) sum[i][k] += v[i][k] * v[i][k];
      }
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t k = 0; k < linear.size(); ++k)
      EXPECT_NEAR(sigma[i][k], std::sqrt(sum[i][k]), 1e-9 * std::sqrt(sum[i][k]))
          << element_name(errors[k]) << " point " << i;
}

// The surface mass of a field of one coefficient against the load formula of Wahr, Molenaar
// & Bryan (1998, eq. 14) evaluated here in long double, with k'_n as their Table 1 prints it
// (interpolated linearly between its degrees; -1.4/n above degree 200): the equivalent water
// height at points of several latitudes and heights (a function on the sphere, the same at
// every height), and the surface density rho_w times it.
struct LoadTerm {
  int n, m;
  bool sine;
  long double k;  // k'_n
};
class MassOfOneCoefficient : public ::testing::TestWithParam<LoadTerm> {};

TEST_P(MassOfOneCoefficient, IsTheLoadFormula) {
  const LoadTerm term = GetParam();
  const int N = std::max(term.n, 3);
  std::vector<double> C(cnm_index(N, N) + 1, 0.0), S(C.size(), 0.0);
  const double value = 1e-9;
  (term.sine ? S : C)[cnm_index(term.n, term.m)] = value;
  const Ellipsoid e = program_ellipsoid();
  ReducedModel model =
      reduce(std::span<const double>(C), std::span<const double>(S), N, std::nullopt, e, 0.0, true);
  const std::vector<Geodetic> points = {{0.0, 10.0, 0.0},
                                        {37.5, -120.3, 2500.0},
                                        {-61.2, 200.7, -30.0},
                                        {89.9, 45.0, 0.0},
                                        {12.25, 0.5, 0.0}};
  const auto got =
      evaluate(model, {Element::equivalent_water_height, Element::surface_mass_density}, points);
  const LD scale = static_cast<LD>(e.a) * 5517.0L / 3.0L / 1000.0L * (2.0L * term.n + 1) /
                   (1.0L + term.k) * value;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const LD phi = static_cast<LD>(to_geocentric(e, points[i]).lat_deg) * std::acos(-1.0L) / 180;
    const LD t = std::sin(phi), u = std::cos(phi);
    // Pbar(n,m)(t) by the column recursion.
    LD Pmm = 1;
    for (int k = 1; k <= term.m; ++k)
      Pmm *= (k == 1 ? std::sqrt(3.0L) : std::sqrt((2.0L * k + 1) / (2.0L * k))) * u;
    LD P0 = Pmm, P1 = term.n > term.m ? std::sqrt(2.0L * term.m + 3) * t * Pmm : 0.0L;
    for (int k = term.m + 2; k <= term.n; ++k) {
      const LD a =
          std::sqrt((2.0L * k - 1) * (2.0L * k + 1) / ((LD(k) - term.m) * (LD(k) + term.m)));
      const LD b = std::sqrt((2.0L * k + 1) * (LD(k) + term.m - 1) * (LD(k) - term.m - 1) /
                             ((LD(k) - term.m) * (LD(k) + term.m) * (2.0L * k - 3)));
      const LD P2 = a * t * P1 - b * P0;
      P0 = P1;
      P1 = P2;
    }
    const LD P = term.n == term.m ? Pmm : P1;
    const LD lambda = static_cast<LD>(points[i].lon_deg) * std::acos(-1.0L) / 180;
    const LD ewh = scale * P * (term.sine ? std::sin(term.m * lambda) : std::cos(term.m * lambda));
    const double tolerance = static_cast<double>(1e-11L * std::fabs(scale));
    EXPECT_NEAR(got[i][0], static_cast<double>(ewh), tolerance) << "point " << i;
    EXPECT_NEAR(got[i][1], static_cast<double>(1000 * ewh), 1000 * tolerance) << "point " << i;
  }
}

// The values of Table 1 of Wahr et al. (1998) at its degrees 2, 3, 10, 150, linearly between
// 20 (-0.051) and 30 (-0.040) for 25, and -0.007 x 200/250 above it.
INSTANTIATE_TEST_SUITE_P(
    Terms, MassOfOneCoefficient,
    ::testing::Values(LoadTerm{2, 0, false, -0.303L}, LoadTerm{3, 1, true, -0.194L},
                      LoadTerm{10, 7, false, -0.069L}, LoadTerm{25, 25, true, -0.0455L},
                      LoadTerm{150, 2, false, -0.010L}, LoadTerm{250, 100, true, -0.0056L}));

}  // namespace
}  // namespace quendrill
