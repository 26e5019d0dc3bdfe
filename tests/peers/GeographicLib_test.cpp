// quendrill against GeographicLib (Karney; Debian's libgeographiclib 2.x): EGM96 written as
// a GeographicLib gravity model on WGS84 and on GRS80 by gfc2egm.py (no geoid correction
// model, height offset 0), evaluated at 1000 points (both poles, points next to a pole, and
// points uniform on the sphere from 400 m below the ellipsoid to 400 km above it, every
// fifth on it). What GeographicLib defines (GravityModel.hpp) and its counterpart here:
//   Gravity(): W and g (east, north, up)       potential, gravity_{east,north,up}, gravity
//   T(X, Y, Z): T = W - U with degree 0         disturbing_potential, --zero-degree, W0 = U0
//   Disturbance(): grad T with degree 0         gravity_disturbance_{east,north,up}, idem
//   |gamma + grad T| - |gamma|                  gravity_disturbance, idem
//   SphericalAnomaly(): Dg = -T_r - 2T/r, xi, eta without degree 0
//                                               gravity_anomaly_sa, xi, eta
//   GeoidHeight() at h = 0: T/gamma without degree 0 (Bruns)   height_anomaly_ell
// Agreement to 1e-9 of max(|value|, rms over the points) (of the vector's magnitude for a
// component: a component's own size says nothing where it crosses zero). Not compared:
// the T returned by Disturbance(), which in GeographicLib 2.1.2 lacks the degree-0 term
// when the model's GM differs from the ellipsoid's (its vector has it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <GeographicLib/GravityModel.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/ReferenceOptions.hpp"
#include "core/Constants.hpp"
#include "engine/PointEngine.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

const std::string egm96 = QUENDRILL_EGM96;

// The 1000 points.
std::vector<Geodetic> comparison_points() {
  std::vector<Geodetic> p;
  for (const double B : {90.0, -90.0})
    for (const auto& [L, H] :
         {std::pair{0.0, 0.0}, {37.5, 1000.0}, {-150.0, 400000.0}, {90.0, -400.0}})
      p.push_back({B, L, H});
  p.push_back({0, 0, 0});
  p.push_back({0, 180, 0});
  p.push_back({89.999999, 10, 0});
  p.push_back({-89.999999, 10, 250});
  std::uint64_t state = 20240101;
  auto uniform = [&state] {  // [0, 1), splitmix64
    state += 0x9e3779b97f4a7c15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
  };
  while (p.size() < 1000) {
    const double B = std::asin(2 * uniform() - 1) / RAD;
    const double L = 360 * uniform() - 180;
    const double u = uniform();
    const double H = p.size() % 5 == 0 ? 0.0 : -400 + 400400 * u * u * u;
    p.push_back({B, L, H});
  }
  return p;
}

// Our elements at the points with the options of the command line.
std::map<Element, std::vector<double>> ours(const std::string& ellipsoid, bool zero_degree,
                                            const std::vector<Element>& elements,
                                            const std::vector<Geodetic>& points) {
  ModelOptionValues model;
  model.model = egm96;
  ReferenceOptionValues reference;
  reference.ellipsoid = ellipsoid;
  reference.zero_degree = zero_degree;
  const ReferencedModel m = load_referenced_model(model, reference, elements, true);
  std::vector<double> v(points.size() * elements.size());
  make_fast_engine(m.model, elements, 2)->compute(points, v);
  std::map<Element, std::vector<double>> out;
  for (std::size_t k = 0; k < elements.size(); ++k)
    for (std::size_t i = 0; i < points.size(); ++i)
      out[elements[k]].push_back(v[i * elements.size() + k]);
  return out;
}

class AgainstGeographicLib : public ::testing::TestWithParam<const char*> {};

TEST_P(AgainstGeographicLib, EveryCommonQuantityAgreesTo1e9) {
  if (!std::filesystem::exists(egm96)) GTEST_SKIP() << egm96 << " is missing";
  const std::string ellipsoid = GetParam();
  testing::TempDir dir;
  const std::string name = "egm96_" + ellipsoid;
  const std::string convert = std::string(QUENDRILL_PYTHON) + " " + QUENDRILL_GFC2EGM + " " +
                              egm96 + " " + dir.path().string() + " " + name + " --ellipsoid " +
                              ellipsoid + " --quiet";
  ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
  const GeographicLib::GravityModel g(name, dir.path().string());
  const GeographicLib::NormalGravity& normal = g.ReferenceEllipsoid();

  const std::vector<Geodetic> points = comparison_points();
  // GeographicLib's values, in our units (mGal, arc seconds).
  std::map<std::string, std::vector<double>> theirs;
  for (const Geodetic& p : points) {
    double gx, gy, gz, dx, dy, dz, Dg, xi, eta, cy, cz;
    theirs["W"].push_back(g.Gravity(p.lat_deg, p.lon_deg, p.h_m, gx, gy, gz));
    theirs["gE"].push_back(gx * 1e5), theirs["gN"].push_back(gy * 1e5);
    theirs["gU"].push_back(gz * 1e5);
    theirs["g"].push_back(std::sqrt(gx * gx + gy * gy + gz * gz) * 1e5);
    g.Disturbance(p.lat_deg, p.lon_deg, p.h_m, dx, dy, dz);
    theirs["dE"].push_back(dx * 1e5), theirs["dN"].push_back(dy * 1e5);
    theirs["dU"].push_back(dz * 1e5);
    normal.Gravity(p.lat_deg, p.h_m, cy, cz);
    const double n = cy + dy, u = cz + dz;
    theirs["dg"].push_back((std::sqrt(dx * dx + n * n + u * u) - std::hypot(cy, cz)) * 1e5);
    double X, Y, Z;
    normal.Earth().Forward(p.lat_deg, p.lon_deg, p.h_m, X, Y, Z);
    theirs["T"].push_back(g.T(X, Y, Z));
    g.SphericalAnomaly(p.lat_deg, p.lon_deg, p.h_m, Dg, xi, eta);
    theirs["Dg"].push_back(Dg * 1e5), theirs["xi"].push_back(xi * 3600);
    theirs["eta"].push_back(eta * 3600);
    theirs["N"].push_back(p.h_m == 0 ? g.GeoidHeight(p.lat_deg, p.lon_deg) : 0.0);
  }

  using E = Element;
  auto total = ours(ellipsoid, false,
                    {E::potential, E::gravity_east, E::gravity_north, E::gravity_up, E::gravity,
                     E::gravity_anomaly_sa, E::xi, E::eta, E::height_anomaly_ell},
                    points);
  const auto with_degree0 =
      ours(ellipsoid, true,
           {E::disturbing_potential, E::gravity_disturbance_east, E::gravity_disturbance_north,
            E::gravity_disturbance_up, E::gravity_disturbance},
           points);
  total.insert(with_degree0.begin(), with_degree0.end());

  struct Quantity {
    const char* theirs;
    Element ours;
    std::vector<const char*> vector;  // the components of its vector, if any
  };
  const std::vector<Quantity> quantities = {
      {"W", E::potential, {}},
      {"gE", E::gravity_east, {"gE", "gN", "gU"}},
      {"gN", E::gravity_north, {"gE", "gN", "gU"}},
      {"gU", E::gravity_up, {"gE", "gN", "gU"}},
      {"g", E::gravity, {}},
      {"T", E::disturbing_potential, {}},
      {"dE", E::gravity_disturbance_east, {"dE", "dN", "dU"}},
      {"dN", E::gravity_disturbance_north, {"dE", "dN", "dU"}},
      {"dU", E::gravity_disturbance_up, {"dE", "dN", "dU"}},
      {"dg", E::gravity_disturbance, {}},
      {"Dg", E::gravity_anomaly_sa, {}},
      {"xi", E::xi, {"xi", "eta"}},
      {"eta", E::eta, {"xi", "eta"}},
      {"N", E::height_anomaly_ell, {}},
  };
  for (const Quantity& q : quantities) {
    const std::vector<double>& a = theirs.at(q.theirs);
    const std::vector<double>& b = total.at(q.ours);
    // Size of each point's value: its vector's magnitude or its own, at least the rms.
    std::vector<double> size(points.size());
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (q.ours == E::height_anomaly_ell && points[i].h_m != 0) continue;
      double s = std::fabs(a[i]);
      if (!q.vector.empty()) {
        s = 0;
        for (const char* c : q.vector) s += theirs.at(c)[i] * theirs.at(c)[i];
        s = std::sqrt(s);
      }
      size[i] = s;
      sum += s * s;
      ++count;
    }
    const double rms = std::sqrt(sum / static_cast<double>(count));
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (q.ours == E::height_anomaly_ell && points[i].h_m != 0) continue;
      const double d = std::fabs(a[i] - b[i]) / std::max(size[i], rms);
      worst = std::max(worst, d);
      EXPECT_LE(d, 1e-9) << q.theirs << " / " << element_name(q.ours) << " at " << points[i].lat_deg
                         << " " << points[i].lon_deg << " " << points[i].h_m << ": " << a[i]
                         << " against " << b[i];
    }
    RecordProperty(q.theirs, std::to_string(worst));
    std::printf("%-4s %-26s %9.2e\n", q.theirs, std::string(element_name(q.ours)).c_str(), worst);
  }
}

INSTANTIATE_TEST_SUITE_P(Ellipsoids, AgainstGeographicLib, ::testing::Values("wgs84", "grs80"));

}  // namespace
}  // namespace quendrill
