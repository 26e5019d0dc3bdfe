// The options of the reference system and the functionals on the command line: what they
// refuse (exit status 2 and one message) and what they change in the results.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Constants.hpp"
#include "core/GaussianFilter.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::read_file;
using testing::TempDir;

using Result = testing::CommandResult;

Result run(const TempDir& dir, const std::string& args) {
  return testing::run_in_directory(dir, QUENDRILL_BINARY + std::string(" ") + args + " </dev/null");
}

// A small ICGEM model with a tide system and sigmas, degree 8.
std::string icgem_model(bool tide_and_errors) {
  std::ostringstream s;
  s << "begin_of_head\nproduct_type gravity_field\nmodelname T8\n"
       "earth_gravity_constant 3.986004415e14\nradius 6378136.3\nmax_degree 8\n"
       "norm fully_normalized\n"
    << (tide_and_errors ? "tide_system tide_free\nerrors formal\n" : "errors no\n")
    << "key L M C S sigmaC sigmaS\nend_of_head\ngfc 0 0 1 0 0 0\n";
  s.precision(17);
  for (int n = 2; n <= 8; ++n)
    for (int m = 0; m <= n; ++m) {
      const double C = n == 2 && m == 0 ? -4.84165371736e-4 : 1e-6 * std::cos(n * 7.0 + m) / n;
      const double S = m == 0 ? 0 : 1e-6 * std::sin(n * 3.0 + m) / n;
      const double sigma = tide_and_errors ? 1e-10 / n : 0;
      s << "gfc " << n << " " << m << " " << C << " " << S << " " << sigma << " "
        << (m == 0 ? 0 : sigma) << "\n";
    }
  return s.str();
}

class ReferenceOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("m.gfc", icgem_model(true));
    dir_.write("plain.gfc", icgem_model(false));
    dir_.write(
        "topo.gfc",
        "begin_of_head\nproduct_type topography\nmodelname TOPO\nmax_degree 2\n"
        "end_of_head\ngfc 0 0 400 0\ngfc 1 0 300 0\ngfc 2 0 0 0\ngfc 2 1 50 20\ngfc 2 2 0 0\n");
    dir_.write("zeros.txt", "2 0 -4.8e-4 0 0 0\n2 1 0 0 0 0\n2 2 1e-6 0 0 0\n");
    dir_.write("p.txt", "name lon lat h\nA 10 45 1000\nB -60 -20 0\nC 100 89 0\nD 0 0 -200\n");
  }
  // The CSV rows of a run by column name (the '#' lines apart).
  std::map<std::string, std::vector<double>> columns(const std::string& args,
                                                     std::string* comments = nullptr) {
    const Result r = run(dir_, "compute -m m.gfc -p p.txt --format csv -q " + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    std::istringstream in(r.out);
    std::vector<std::string> names;
    std::map<std::string, std::vector<double>> out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("#", 0) == 0) {
        if (comments) *comments += line + "\n";
        continue;
      }
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
      if (names.empty()) {
        for (std::string& x : f) x = x.substr(0, x.find('['));
        names = f;
        continue;
      }
      for (std::size_t k = 1; k < f.size(); ++k) out[names[k]].push_back(std::stod(f[k]));
    }
    return out;
  }
  TempDir dir_;
};

struct Refusal {
  const char* name;
  const char* args;
  const char* message;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
class RefusedRequest : public ReferenceOptions, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedRequest, IsAUsageErrorNamingTheOption) {
  const Result r = run(dir_, GetParam().args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(std::string("quendrill: ") + GetParam().message), std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequest, ::testing::Values(
  Refusal{"W0WithoutZeroDegree", "compute -m m.gfc -p p.txt --w0 62636853.4",
          "--w0 needs --zero-degree"},
  Refusal{"UnknownEllipsoid", "compute -m m.gfc -p p.txt --ellipsoid GRS67",
          "--ellipsoid: 'GRS67' is neither default, GRS80, WGS84 nor a,f,GM,omega"},
  Refusal{"ThreeNumbers", "info -m m.gfc --ellipsoid 6378137,1/298.257,3.986e14",
          "--ellipsoid: '6378137,1/298.257,3.986e14' is neither"},
  Refusal{"NoNumber", "compute -m m.gfc -p p.txt --ellipsoid 6378137,1/x,3.986e14,7e-5",
          "--ellipsoid: f '1/x' is not a number"},
  Refusal{"TooFlat", "compute -m m.gfc -p p.txt --ellipsoid 6378137,0.5,3.986e14,7e-5",
          "--ellipsoid: a and GM must be positive, 0 < f < 0.05 and omega >= 0"},
  // Constants no Earth ellipsoid has: every element NaN (a = 1 ... 1e5 m) or absurd.
  Refusal{"EllipsoidAxisOfOneMetre", "compute -m m.gfc -p p.txt --ellipsoid 1,1/298.257,3.986e14,7.292115e-5",
          "--ellipsoid: a 1 m is not the Earth's (6378137 m within 1 %)"},
  Refusal{"EllipsoidAxisOf100km", "compute -m m.gfc -p p.txt --ellipsoid 1e5,1/298.257,3.986e14,7.292115e-5",
          "--ellipsoid: a 1e5 m is not the Earth's (6378137 m within 1 %)"},
  Refusal{"EllipsoidOfAnotherFlattening", "info -m m.gfc --ellipsoid 6378137,1/250,3.986e14,7.292115e-5",
          "--ellipsoid: f 1/250 is not the Earth's (1/298.257 within 5 %)"},
  Refusal{"EllipsoidGM1e300", "compute -m m.gfc -p p.txt --ellipsoid 6378137,1/298.257,1e300,7.292115e-5",
          "--ellipsoid: GM 1e300 m^3/s^2 is not the Earth's (3.986e14 m^3/s^2 within 1 %)"},
  Refusal{"EllipsoidOmegaTenfold", "grid -m m.gfc -Rg -I30 --ellipsoid 6378137,1/298.257,3.986e14,7.3e-4",
          "--ellipsoid: omega 7.3e-4 rad/s is not the Earth's (7.292115e-5 rad/s within 1 %, or 0)"},
  Refusal{"W0Infinite", "compute -m m.gfc -p p.txt --zero-degree --w0 inf",
          "--w0 inf m^2/s^2 is not the geoid's potential"},
  Refusal{"W0Thousandfold", "compute -m m.gfc -p p.txt --zero-degree --w0 6.26e10",
          "--w0 6.26e+10 m^2/s^2 is not the geoid's potential (U0 of the ellipsoid, "
          "62636858.71 m^2/s^2, within 1000 m^2/s^2)"},
  Refusal{"GeoidWithoutTopography", "compute -m m.gfc -p p.txt --elements geoid",
          "the geoid needs the heights of the topography: give them with --topography MODEL"},
  Refusal{"TopographyWithoutGeoid", "compute -m m.gfc -p p.txt --topography topo.gfc",
          "--topography serves the geoid only; add geoid to --elements"},
  Refusal{"GravityModelAsTopography",
          "compute -m m.gfc -p p.txt --elements geoid --topography plain.gfc",
          "--topography: plain.gfc is a gravity field model"},
  Refusal{"TopographyAsGravityModel", "compute -m topo.gfc -p p.txt",
          "-m: topo.gfc is a topography model (ICGEM product_type topography), not a gravity "
          "field model"},
  Refusal{"TopographyAsGravityModelOfAGrid", "grid -m topo.gfc -Rg -I30",
          "-m: topo.gfc is a topography model"},
  Refusal{"TopographyAsGravityModelOfInfo", "info -m topo.gfc", "-m: topo.gfc is a topography model"},
  Refusal{"ErrorsWithoutSigmas", "compute -m plain.gfc -p p.txt --errors",
          "--errors: plain.gfc has no standard deviations of its coefficients"},
  Refusal{"ErrorsFromSigmaColumnsOfZeros", "compute -m zeros.txt -p p.txt --errors",
          "--errors: zeros.txt has no standard deviations of its coefficients"},
  Refusal{"ErrorElementWithoutSigmas", "compute -m plain.gfc -p p.txt --elements xi_error",
          "--errors: plain.gfc has no standard deviations of its coefficients"},
  Refusal{"UnknownTideSystem", "compute -m plain.gfc -p p.txt --tide-system zero_tide",
          "--tide-system zero_tide: the tide system of plain.gfc is unknown ('unknown')"},
  Refusal{"ZeroDegreeAndMinDegree", "compute -m m.gfc -p p.txt --zero-degree --min-degree 3",
          "--zero-degree adds the degree-0 term, which --min-degree 3 leaves out"},
  Refusal{"SubtractOfUnknownTideSystem", "compute -m m.gfc -p p.txt --subtract zeros.txt",
          "--subtract: m.gfc is in the tide_free system but zeros.txt states no tide system, so "
          "their C(2,0) cannot be reconciled"},
  Refusal{"SubtractATopography", "compute -m m.gfc -p p.txt --subtract topo.gfc",
          "--subtract: topo.gfc is no gravity field model (topography)"},
  Refusal{"SubtractAndTideSystem", "compute -m m.gfc -p p.txt --subtract m.gfc --tide-system zero_tide",
          "--residual: a residual or difference field holds no permanent tide"},
  Refusal{"SubtractAndPotential", "grid -m m.gfc -Rg -I30 --subtract m.gfc --elements potential",
          "--residual: potential is no element of a residual or difference field"},
  Refusal{"MassOfAFullField", "compute -m m.gfc -p p.txt --elements ewh",
          "equivalent_water_height is the mass of a change of the field: it needs a difference "
          "(--subtract MODEL) or a residual field (--residual)"},
  Refusal{"MassOfAFullFieldOnAGrid", "grid -m m.gfc -Rg -I30 --elements surface_mass_density",
          "surface_mass_density is the mass of a change of the field"},
  Refusal{"WaterDensityWithoutWater", "compute -m m.gfc -p p.txt --residual --water-density 1025",
          "--water-density serves equivalent_water_height only"},
  Refusal{"SmoothedReferenceSystem", "compute -m m.gfc -p p.txt --reference nga-egm96 --gauss 300",
          "--reference nga-egm96 is no smoothed field (--gauss)"},
  Refusal{"MinAboveMax", "compute -m m.gfc -p p.txt --min-degree 6 --max-degree 4",
          "--min-degree 6 lies above --max-degree 4"},
  Refusal{"MinAboveModel", "compute -m m.gfc -p p.txt --min-degree 9",
          "--min-degree 9 lies above the degree 8 of m.gfc"},
  Refusal{"ExactEngineNewElement", "compute -m m.gfc -p p.txt --engine exact --elements xi,potential",
          "--engine exact: it computes the console program's nine elements, not potential (use "
          "--engine fast)"},
  Refusal{"ExactEngineZeroDegree", "compute -m m.gfc -p p.txt --engine exact --zero-degree",
          "--engine exact: it adds no zero-degree term (--zero-degree)"},
  Refusal{"ExactEngineMeanTide", "compute -m m.gfc -p p.txt --engine exact --tide-system mean_tide",
          "--engine exact: it adds no permanent tide (--tide-system mean_tide)"},
  Refusal{"GridGeoidAtHeight",
          "grid -m m.gfc -Rg -I30 --elements geoid --topography topo.gfc --height 100",
          "geoid lies on the ellipsoid, the same at every height: it needs --height 0"},
  Refusal{"GridClassicalAnomalyAtHeight",
          "grid -m m.gfc -Rg -I30 --elements gravity_anomaly_cl --height 100",
          "gravity_anomaly_cl lies on the ellipsoid, the same at every height: it needs "
          "--height 0"},
  Refusal{"ComputeOverTopography",
          "compute -m m.gfc -p p.txt --elements geoid --topography topo.gfc -o topo.gfc",
          "-o topo.gfc is the same file as --topography topo.gfc"},
  Refusal{"GridOverTopography",
          "grid -m m.gfc -Rg -I30 --elements geoid --topography topo.gfc -o topo.gfc --format xyz",
          "-o topo.gfc is the same file as --topography topo.gfc"},
  Refusal{"DensityWithoutGeoid", "compute -m m.gfc -p p.txt --density 2200",
          "--density serves the geoid only; add geoid to --elements"},
  Refusal{"DensityOutOfRange", "compute -m m.gfc -p p.txt --elements geoid --topography topo.gfc --density 27000",
          "--density: Value 27000 not in range"},
  Refusal{"DeclaredTideContradictsTheModel", "compute -m m.gfc -p p.txt --model-tide-system zero_tide",
          "--model-tide-system zero_tide: m.gfc states its own, tide_free"},
  Refusal{"ResidualWithTideConversion", "compute -m m.gfc -p p.txt --residual --tide-system zero_tide",
          "--residual: a residual or difference field holds no permanent tide to convert"},
  Refusal{"ResidualPotential", "compute -m m.gfc -p p.txt --residual --elements potential",
          "--residual: potential is no element of a residual or difference field (its change is "
          "that of disturbing_potential)"},
  Refusal{"ResidualGeoid", "compute -m m.gfc -p p.txt --residual --elements geoid --topography topo.gfc",
          "--residual: geoid is no element of a residual or difference field (its change is that "
          "of height_anomaly_ell)"},
  Refusal{"PresetAndAnotherEllipsoid", "compute -m m.gfc -p p.txt --reference nga-egm96 --ellipsoid GRS80",
          "--reference nga-egm96 computes on WGS84; --ellipsoid GRS80 contradicts it"},
  Refusal{"PresetAndAnotherW0", "compute -m m.gfc -p p.txt --reference nga-egm96 --zero-degree --w0 62636853.4",
          "--reference nga-egm96 takes W0 = 62636856.88 m^2/s^2; --w0 contradicts it"},
  Refusal{"MapOverTopography",
          "grid -m m.gfc -Rg -I30 --elements geoid --topography topo.gfc --png topo.gfc",
          "--png topo.gfc is the same file as --topography topo.gfc"}),
  [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
// clang-format on

// The reference system stands in '#' lines before the CSV header; --elements orders the
// columns; the exact engine serves the nine elements on any ellipsoid.
TEST_F(ReferenceOptions, CsvNamesTheReferenceSystemAndOrdersTheColumns) {
  std::string comments;
  const auto all =
      columns("--ellipsoid WGS84 --zero-degree --w0 62636853.4 --tide-system zero_tide", &comments);
  for (const char* line :
       {"# model: m.gfc\n", "# degrees: 2..8 and the degree-0 term\n",
        "# ellipsoid: WGS84 (a = 6378137 m, 1/f = 298.257223563, J2 = 0.00108262982131, GM = "
        "3.986004418e+14 m^3/s^2, omega = 7.292115e-05 rad/s), U0 = 62636851.7146 m^2/s^2\n",
        "# tide_system: zero_tide (converted from the model's tide_free)\n",
        "# zero_degree_term: included: (GM_model - GM)/r with GM_model = 3.986004415e+14 "
        "m^3/s^2, W0 - U0 with W0 = 62636853.4000 m^2/s^2\n"})
    EXPECT_NE(comments.find(line), std::string::npos) << line << comments;
  const auto nine = columns("--ellipsoid WGS84");
  const auto two = columns("--ellipsoid WGS84 --elements T_xx,height_anomaly_ell");
  EXPECT_EQ(two.size(), 5u);  // lon, lat, h and the two
  EXPECT_EQ(two.at("T_xx"), nine.at("T_xx"));
  EXPECT_EQ(two.at("height_anomaly_ell"), nine.at("height_anomaly_ell"));
  // The fast engine (chosen for the potential) agrees with the exact one.
  const auto fast = columns("--ellipsoid WGS84 --elements height_anomaly_ell,potential");
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(fast.at("height_anomaly_ell")[i], nine.at("height_anomaly_ell")[i], 1e-9);
}

// Zero tide minus tide free: the height anomaly changes by the C(2,0) change,
// (GM/(r gamma)) (a/r)^2 dC20 sqrt(5) P2(sin phi), about 3 cm - 9 cm sin^2 phi (to 1 % here:
// r, gamma and the latitude kind approximated); mean tide adds Ekman's direct term.
TEST_F(ReferenceOptions, TideSystemsMoveTheHeights) {
  const auto free = columns("--elements height_anomaly_ell");
  const auto zero = columns("--elements height_anomaly_ell --tide-system zero_tide");
  const auto mean = columns("--elements height_anomaly_ell --tide-system mean_tide");
  const double dC20 = 4.4228e-8 * -0.31460 * 0.30190;
  for (std::size_t i = 0; i < 4; ++i) {
    const double s = std::sin(free.at("lat")[i] * M_PI / 180);
    const double P2 = 1.5 * s * s - 0.5;
    const double expected = 6378136.3 * dC20 * std::sqrt(5.0) * P2;
    EXPECT_NEAR(zero.at("height_anomaly_ell")[i] - free.at("height_anomaly_ell")[i], expected,
                0.01 * std::fabs(expected) + 2e-4);
    EXPECT_NEAR(mean.at("height_anomaly_ell")[i] - zero.at("height_anomaly_ell")[i],
                -0.31460 * std::sqrt(5 / (4 * M_PI)) * P2, 1e-12);
  }
}

// A degree window is a band of the field: degrees 2..2 and 3..8 add up to 2..8; the
// ellipsoid changes the normal field (WGS84 against the program's: the GM and a of
// the model rescaled, the normal zonals of another flattening).
TEST_F(ReferenceOptions, DegreeWindowsAddUpAndTheEllipsoidMatters) {
  const std::string e = "--elements gravity_anomaly_sa,T_zz,height_anomaly_ell ";
  const auto full = columns(e);
  const auto low = columns(e + "--max-degree 2");
  const auto high = columns(e + "--min-degree 3");
  for (const char* name : {"gravity_anomaly_sa", "T_zz", "height_anomaly_ell"})
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(low.at(name)[i] + high.at(name)[i], full.at(name)[i],
                  1e-9 * std::fabs(full.at(name)[i]) + 1e-12)
          << name;
  const auto wgs = columns(e + "--ellipsoid WGS84");
  EXPECT_GT(std::fabs(wgs.at("height_anomaly_ell")[0] - full.at("height_anomaly_ell")[0]), 1e-3);
}

// --errors adds <name>_error after the elements, for those that have one.
TEST_F(ReferenceOptions, ErrorsFollowTheElements) {
  const auto c = columns("--elements xi,laplace_sum,geoid --topography topo.gfc --errors");
  EXPECT_EQ(c.size(), 3u + 3u + 2u);  // lon lat h, three elements, two errors
  for (const char* name : {"xi_error", "geoid_error"})
    for (const double v : c.at(name)) EXPECT_GT(v, 0.0) << name;
}

// Plain tables carry sigmas in columns 5 and 6; the same sigmas give the same errors.
TEST_F(ReferenceOptions, TablesCarrySigmasToo) {
  std::istringstream in(icgem_model(true));
  std::string table;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("gfc ", 0) == 0) table += line.substr(4) + "\n";
  dir_.write("t.txt", table);
  const Result icgem =
      run(dir_, "compute -m m.gfc -p p.txt --format csv -q --elements T_zz --errors");
  const Result plain =
      run(dir_, "compute -m t.txt -p p.txt --format csv -q --elements T_zz --errors");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(icgem.out.substr(icgem.out.find("name,")), plain.out.substr(plain.out.find("name,")));
}

// A plain table states no GM or radius: its coefficients refer to the normal ellipsoid of the
// run, whichever it is, so with --ellipsoid WGS84 it gives the bits of the same coefficients
// in an ICGEM file that states WGS84's GM and a; --gm and --radius state the model's own.
// info says the same.
TEST_F(ReferenceOptions, APlainTableRefersToTheEllipsoidOfTheRun) {
  std::istringstream in(icgem_model(false));
  std::string table, wgs84_gfc;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("gfc ", 0) == 0)
      table += line.substr(4, line.rfind(' ', line.rfind(' ') - 1) - 4) + "\n";
    if (line.rfind("earth_gravity_constant", 0) == 0)
      line = "earth_gravity_constant 3.986004418e14";
    if (line.rfind("radius", 0) == 0) line = "radius 6378137";
    wgs84_gfc += line + "\n";
  }
  dir_.write("t.txt", table);
  dir_.write("w.gfc", wgs84_gfc);
  const auto rows = [&](const std::string& model, const std::string& more) {
    const Result r = run(dir_, "compute -m " + model +
                                   " -p p.txt --format csv -q --ellipsoid "
                                   "WGS84 --elements height_anomaly_ell,T_zz " +
                                   more);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(r.out.find("name,"));
  };
  EXPECT_EQ(rows("t.txt", ""), rows("w.gfc", ""));
  EXPECT_EQ(rows("t.txt", "--gm 3.986004415e14 --radius 6378136.3"), rows("plain.gfc", ""));
  EXPECT_NE(rows("t.txt", ""), rows("plain.gfc", ""));
  const Result info = run(dir_, "info -m t.txt --ellipsoid WGS84");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("GM                not stated"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("computed with     the normal ellipsoid's GM and a, which the table "
                          "is taken to refer to"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(info.out.find("rescaled"), std::string::npos) << info.out;
}

// A model of Mars written as a plain table (GM and radius of no file to check): its C(2,0),
// 1.8 times the Earth's, is refused; --residual takes such a file as a residual field.
TEST_F(ReferenceOptions, AFullFieldOfAnotherBodyIsRefusedByItsFlattening) {
  dir_.write("mars.tab", "2 0 -8.75977e-4 0\n2 1 4.1e-10 2.6e-10\n2 2 -8.46e-5 4.89e-5\n");
  const Result r = run(dir_, "compute -m mars.tab -p p.txt -q");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mars.tab: C(2,0) = -8.759770e-04 is 1.81 times the Earth's "
                       "(-4.841697e-04): not a model of the Earth's gravity field"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.empty());
  const Result residual = run(dir_, "compute -m mars.tab -p p.txt -q --residual --format csv");
  EXPECT_EQ(residual.status, 0) << residual.err;
  EXPECT_NE(residual.out.find("# field: residual or difference field"), std::string::npos);
  // An Earth model is not refused, nor one converted between tide systems.
  EXPECT_EQ(run(dir_, "compute -m m.gfc -p p.txt -q --tide-system mean_tide").status, 0);
}

// A residual field is T's coefficients as they stand: the same coefficients as a full field
// less the normal field's zonals give the same disturbance elements.
TEST_F(ReferenceOptions, AResidualFieldIsTakenAsItStands) {
  std::istringstream in(icgem_model(false));
  std::string residual;
  const double normal_C20 = -0.001082636277388 / std::sqrt(5.0);  // the program's ellipsoid
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("gfc 2 0 ", 0) == 0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "gfc 2 0 %.17g 0", -4.84165371736e-4 - normal_C20);
      line = buf;
    }
    if (line.rfind("gfc 0 0 ", 0) == 0) continue;  // a residual field's mass is no change
    // The even zonals above degree 3 lie outside the band compared.
    for (const char* zonal : {"gfc 4 0 ", "gfc 6 0 ", "gfc 8 0 "})
      if (line.rfind(zonal, 0) == 0) line = std::string(zonal) + "0 0 0 0";
    residual += line + "\n";
  }
  dir_.write("r.gfc", residual);
  const auto full = columns("--elements gravity_disturbance_sa,height_anomaly_ell --max-degree 3");
  const Result r = run(dir_,
                       "compute -m r.gfc -p p.txt --format csv -q --residual --max-degree 3 "
                       "--elements gravity_disturbance_sa,height_anomaly_ell");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream rows(r.out.substr(r.out.find("name,")));
  std::string line;
  std::getline(rows, line);
  for (std::size_t i = 0; std::getline(rows, line); ++i) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    EXPECT_NEAR(std::stod(f[4]), full.at("gravity_disturbance_sa")[i], 1e-9) << i;
    EXPECT_NEAR(std::stod(f[5]), full.at("height_anomaly_ell")[i], 1e-9) << i;
  }
}

// --model-tide-system declares the tide system of a model that states none: a plain table
// then converts as the same coefficients in an ICGEM file that states it.
TEST_F(ReferenceOptions, ADeclaredTideSystemConvertsAsAStatedOne) {
  std::istringstream in(icgem_model(true));
  std::string table;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("gfc ", 0) == 0) table += line.substr(4) + "\n";
  dir_.write("t.txt", table);
  const Result refused = run(dir_, "compute -m t.txt -p p.txt -q --tide-system zero_tide");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("(--model-tide-system declares it)"), std::string::npos)
      << refused.err;
  std::string comments;
  const Result declared = run(dir_,
                              "compute -m t.txt -p p.txt -q --format csv --tide-system "
                              "zero_tide --model-tide-system tide_free");
  ASSERT_EQ(declared.status, 0) << declared.err;
  EXPECT_NE(declared.out.find("# tide_system: zero_tide (converted from the model's tide_free, as "
                              "--model-tide-system declares)"),
            std::string::npos)
      << declared.out;
  const Result stated =
      run(dir_, "compute -m m.gfc -p p.txt -q --format csv --tide-system zero_tide");
  EXPECT_EQ(declared.out.substr(declared.out.find("name,")),
            stated.out.substr(stated.out.find("name,")));
}

TEST_F(ReferenceOptions, InfoNamesTheEllipsoid) {
  const Result r =
      run(dir_, "info -m m.gfc --ellipsoid 6378137,1/298.257222101,3986005e8,7292115e-11");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("normal ellipsoid  custom (a = 6378137 m, 1/f = 298.257222101,"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("computed with     coefficients rescaled to the normal ellipsoid"),
            std::string::npos)
      << r.out;
}

TEST_F(ReferenceOptions, GridFilesNameTheReferenceSystem) {
  const Result r = run(dir_,
                       "grid -m m.gfc -R0/10/0/10 -I5 --elements geoid,height_anomaly "
                       "--topography topo.gfc --ellipsoid GRS80 --tide-system mean_tide");
  EXPECT_EQ(r.status, 0) << r.err;
  // After the lines naming the model and the registration.
  EXPECT_EQ(r.out.rfind("# model: m.gfc (T8), degree 8\n# registration: gridline", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" degrees\n# degrees: 2..8\n# ellipsoid: GRS80 ("), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("# tide_system: mean_tide (converted from the model's tide_free; with the "
                       "permanent tide's direct part)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("# topography: topo.gfc, density 2670 kg/m^3\n# lon[deg] lat[deg] geoid[m] "
                       "height_anomaly[m]\n"),
            std::string::npos)
      << r.out;
}

// A GRACE month (GSM, zero tide, GM 3.9860044150e14, a 6378136.3 m) with the coefficients
// `C(n,m)`, `S(n,m)` of degrees 2..4.
std::string gsm_month(double (*C)(int, int), double (*S)(int, int)) {
  std::ostringstream s;
  s << "header:\n    title: GRACE Geopotential GSM Coefficients TEST RL06\n"
       "    non-standard_attributes:\n        earth_gravity_param:\n"
       "            units: m3/s2\n            value: 3.9860044150E+14\n"
       "        mean_equator_radius:\n            units: meters\n"
       "            value: 6.3781363000E+06\n        max_degree: 4\n"
       "        normalization: fully normalized\n        permanent_tide_flag: inclusive\n"
       "# End of YAML header\n";
  s.precision(17);
  s << "GRCOF2 0 0 1 0 0 0 20070101.0000 20070131.2359 nnnn\n";
  for (int n = 2; n <= 4; ++n)
    for (int m = 0; m <= n; ++m)
      s << "GRCOF2 " << n << " " << m << " " << C(n, m) << " " << S(n, m)
        << " 1e-12 1e-12 20070101.0000 20070131.2359 nnnn\n";
  return s.str();
}

double month_C(int n, int m) {
  return (n == 2 && m == 0 ? -4.8416945e-4 : 0.0) + 3e-7 * std::cos(n + 2.0 * m) / n;
}
double month_S(int n, int m) { return m == 0 ? 0.0 : 2e-7 * std::sin(3.0 * n + m) / n; }
double static_C(int n, int m) {
  return (n == 2 && m == 0 ? -4.8416537e-4 : 0.0) + 3e-7 * std::cos(n + 2.0 * m + 0.1) / n;
}
double static_S(int n, int m) { return m == 0 ? 0.0 : 2e-7 * std::sin(3.0 * n + m + 0.1) / n; }

// A month minus a static model of another GM, radius and tide system equals the difference
// formed by hand in the month's scale and tide system, taken as a residual field; a model
// minus itself is zero everywhere.
TEST_F(ReferenceOptions, ADifferenceIsReconciledToTheFirstModel) {
  dir_.write("month.gsm", gsm_month(month_C, month_S));
  std::ostringstream st, diff;
  st.precision(17);
  diff.precision(17);
  const std::string head = "begin_of_head\nproduct_type gravity_field\nmax_degree 4\n";
  st << head << "modelname STATIC\nearth_gravity_constant 3.986004418e14\nradius 6378137\n"
     << "tide_system tide_free\nend_of_head\ngfc 0 0 1 0\n";
  diff << head << "modelname DIFF\nearth_gravity_constant 3.986004415e14\nradius 6378136.3\n"
       << "end_of_head\ngfc 0 0 " << 1 - 3.986004418e14 / 3.986004415e14 << " 0\n";
  for (int n = 2; n <= 4; ++n)
    for (int m = 0; m <= n; ++m) {
      st << "gfc " << n << " " << m << " " << static_C(n, m) << " " << static_S(n, m) << "\n";
      // The static model in zero tide (IERS 2010: + A0 H0 k20), then in the month's scale.
      const long double tide = n == 2 && m == 0 ? 4.4228e-8L * -0.31460L * 0.30190L : 0.0L;
      const long double factor =
          (3.986004418e14L / 3.986004415e14L) * std::pow(6378137.0L / 6378136.3L, n);
      diff << "gfc " << n << " " << m << " "
           << static_cast<double>(month_C(n, m) - (static_C(n, m) + tide) * factor) << " "
           << static_cast<double>(month_S(n, m) - static_S(n, m) * factor) << "\n";
    }
  dir_.write("static.gfc", st.str());
  dir_.write("diff.gfc", diff.str());
  const std::string elements =
      "--elements height_anomaly_ell,gravity_disturbance,T_zz --ellipsoid GRS80 ";
  const Result r =
      run(dir_, "compute -m month.gsm -p p.txt --format csv " + elements + "--subtract static.gfc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("# field: difference: month.gsm minus static.gfc (GM 3.986004418e+14 "
                       "m^3/s^2, radius 6378137 m, tide_free, C(2,0) converted to zero_tide)"),
            std::string::npos)
      << r.out;
  const Result expected =
      run(dir_, "compute -m diff.gfc -p p.txt --format csv -q --residual " + elements);
  ASSERT_EQ(expected.status, 0) << expected.err;
  const auto rows = [](const std::string& out) {
    std::vector<std::vector<double>> v;
    std::istringstream in(out.substr(out.find("name,")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<double> f;
      std::string x;
      std::getline(fields, x, ',');
      while (std::getline(fields, x, ',')) f.push_back(std::stod(x));
      v.push_back(f);
    }
    return v;
  };
  const auto got = rows(r.out), want = rows(expected.out);
  ASSERT_EQ(got.size(), 4u);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (std::size_t k = 3; k < got[i].size(); ++k) {
      EXPECT_NEAR(got[i][k], want[i][k], 1e-9 * std::fabs(want[i][k]) + 1e-15) << i << " " << k;
      EXPECT_GT(std::fabs(got[i][k]), 1e-6) << i << " " << k;  // a change, not zero
    }
  // A model minus itself.
  const Result self = run(
      dir_, "compute -m month.gsm -p p.txt --format csv -q " + elements + "--subtract month.gsm");
  ASSERT_EQ(self.status, 0) << self.err;
  for (const auto& row : rows(self.out))
    for (std::size_t k = 3; k < row.size(); ++k) EXPECT_EQ(row[k], 0.0) << self.out;
}

// The mass of a field of one coefficient: the Gaussian filter multiplies it by its weight of
// that degree, at points and on grids alike; the water density divides it.
TEST_F(ReferenceOptions, FiltersAndWaterDensityScaleTheMassOfOneCoefficient) {
  dir_.write("one.txt", "5 3 1e-9 2e-9\n");
  const auto values = [&](const std::string& options) {
    const Result r = run(dir_,
                         "compute -m one.txt -p p.txt --format csv -q --allow-gaps "
                         "--residual --elements ewh,sigma " +
                             options);
    EXPECT_EQ(r.status, 0) << options << "\n" << r.err;
    std::vector<double> v;
    std::istringstream in(r.out.substr(r.out.find("name,")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
      v.push_back(std::stod(f[4]));
      v.push_back(std::stod(f[5]));
    }
    return v;
  };
  const std::vector<double> plain = values(""), smooth = values("--gauss 500"),
                            sea = values("--water-density 1025");
  const double W5 = gaussian_weights(500e3, 6378136.3, 5)[5];
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(smooth.size(), plain.size());
  ASSERT_EQ(sea.size(), plain.size());
  for (std::size_t k = 0; k < plain.size(); ++k) {
    EXPECT_GT(std::fabs(plain[k]), 1e-6) << k;
    EXPECT_NEAR(smooth[k], W5 * plain[k], 1e-12 * std::fabs(plain[k])) << k;
    const double water = k % 2 == 0 ? 1000.0 / 1025 : 1.0;  // the density is the same
    EXPECT_NEAR(sea[k], water * plain[k], 1e-12 * std::fabs(plain[k])) << k;
  }
  EXPECT_EQ(run(dir_,
                "grid -m one.txt --allow-gaps --residual --gauss 500 -Rg -I30 "
                "--elements ewh -G g.xyz -q")
                .status,
            0);
}

}  // namespace
}  // namespace quendrill
