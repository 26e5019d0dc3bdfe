#include "formats/ModelReader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/ModelOptions.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"
#include "formats/NativeModelLoader.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---------------------------------------------------------------- format detection

struct DetectCase {
  const char* name;
  std::string content;
  bool gzip;
  std::optional<ModelFormat> format;  // nullopt: an error containing `error`
  const char* error = "";
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectFormat : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectFormat, FromTheContentNotTheName) {
  const DetectCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("model.dat");  // the same name for every format
  if (c.gzip) {
    testing::write_gzip(path, c.content);
  } else {
    dir.write("model.dat", c.content);
  }
  if (c.format) {
    const DetectedFormat d = detect_model_format(path);
    EXPECT_EQ(d.format, *c.format);
    EXPECT_EQ(d.gzip, c.gzip);
  } else {
    EXPECT_NE(error_of([&] { detect_model_format(path); }).find(c.error), std::string::npos)
        << error_of([&] { detect_model_format(path); });
  }
}

const std::vector<testing::Coefficient> model4 = testing::synthetic_earth_model(4);

INSTANTIATE_TEST_SUITE_P(
    Files, DetectFormat,
    ::testing::Values(
        DetectCase{"Native", testing::native_text(model4), false, ModelFormat::Native},
        DetectCase{"NativeGzip", testing::native_text(model4), true, ModelFormat::Native},
        // A header with values out of range is still the native format, rejected later.
        DetectCase{"NativeBadHeader", testing::native_text(model4, "3.986004415E+14 6378137"),
                   false, ModelFormat::Native},
        DetectCase{"Icgem", testing::gfc_text(model4, "3.986004415e14", "6378136.3", 4), false,
                   ModelFormat::Icgem},
        DetectCase{"IcgemGzip", testing::gfc_text(model4, "3.986004415e14", "6378136.3", 4), true,
                   ModelFormat::Icgem},
        DetectCase{"IcgemWithoutHeaderEnd", "gfc 2 0 -4.8e-4 0\n", false, ModelFormat::Icgem},
        DetectCase{"Table", testing::table_text(model4), false, ModelFormat::Table},
        DetectCase{"TableGzip", testing::table_text(model4), true, ModelFormat::Table},
        DetectCase{"TableDExponents", "2 0 -0.48416537D-03 0.0D+00\n", false, ModelFormat::Table},
        DetectCase{"Unknown", "EGM96 coefficients\n2 0 -4.8e-4 0\n", false, std::nullopt,
                   "model.dat:1: unknown model format"},
        DetectCase{"Empty", "", false, std::nullopt, "model.dat: empty file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectFormat, MissingFileAndDirectory) {
  TempDir dir;
  EXPECT_EQ(error_of([&] { detect_model_format(dir.file("none.gfc")); }),
            dir.file("none.gfc") + ": cannot open: No such file or directory");
  EXPECT_EQ(error_of([&] { detect_model_format(dir.path().string()); }),
            dir.path().string() + ": cannot open: is a directory");
}

// ---------------------------------------------------------------- native models

// The console program's loading and reduction, for comparison.
ReducedModel dialogue_model(const std::string& path) {
  int MAXN = max_degree_exact;
  std::vector<double> CNM(triangle_alloc(MAXN), 0.0);
  std::vector<double> SNM(triangle_alloc(MAXN), 0.0);
  load_model_coefficients(path, CNM, SNM, MAXN);
  return reduce(CNM, SNM, MAXN, std::nullopt, program_ellipsoid());
}

void expect_same_bits(const ReducedModel& a, const ReducedModel& b) {
  ASSERT_EQ(a.max_degree, b.max_degree);
  for (std::size_t k = 1; k <= cnm_index(a.max_degree, a.max_degree); ++k) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.C[k]), std::bit_cast<std::uint64_t>(b.C[k]))
        << "CNM[" << k << "]";
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.S[k]), std::bit_cast<std::uint64_t>(b.S[k]))
        << "SNM[" << k << "]";
  }
  EXPECT_EQ(a.ellipsoid.GM, b.ellipsoid.GM);
  EXPECT_EQ(a.ellipsoid.a, b.ellipsoid.a);
  EXPECT_EQ(a.ellipsoid.f, b.ellipsoid.f);
}

class NativeModel : public ::testing::TestWithParam<bool> {};  // gzip

TEST_P(NativeModel, ReducesBitForBitAsTheDialogue) {
  TempDir dir;
  const std::string text = testing::native_text(testing::synthetic_earth_model(40));
  const std::string plain = dir.write("plain.txt", text);
  const std::string path = GetParam() ? dir.file("model.gz") : plain;
  if (GetParam()) testing::write_gzip(path, text);
  ModelReadOptions o;
  o.degree_limit = max_degree_exact;
  const LoadedModel model = read_model(path, o);
  EXPECT_EQ(model.format_name, "native");
  EXPECT_EQ(model.max_degree, 40);
  EXPECT_EQ(model.kept_degree, 40);
  EXPECT_EQ(model.GM, 3.986004415e14);
  EXPECT_EQ(model.radius, 6378136.3);
  EXPECT_EQ(model.coefficient_count, 41 * 42 / 2 - 3);  // degrees 2 ... 40
  expect_same_bits(reduce_model(model, model.kept_degree), dialogue_model(plain));
}

INSTANTIATE_TEST_SUITE_P(PlainAndGzip, NativeModel, ::testing::Bool());

TEST(NativeModel, DegreeFollowsTheLastRecordWithANote) {
  TempDir dir;
  std::vector<testing::Coefficient> c = testing::synthetic_earth_model(10);
  c.push_back({3, 1, 1e-7, 2e-7});  // a last record of degree 3
  const LoadedModel model = read_model(dir.write("m.txt", testing::native_text(c)), {});
  EXPECT_EQ(model.max_degree, 3);
  EXPECT_EQ(model.kept_degree, 3);
  ASSERT_EQ(model.notes.size(), 1u);
  EXPECT_NE(model.notes[0].find("records up to degree 10"), std::string::npos);
}

struct RejectCase {
  const char* name;
  std::string content;
  const char* error;
};
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class NativeRejection : public ::testing::TestWithParam<RejectCase> {};

TEST_P(NativeRejection, NamesTheLineAndTheReason) {
  TempDir dir;
  const std::string path = dir.write("m.txt", GetParam().content);
  const std::string error = error_of([&] { read_model(path, {}); });
  EXPECT_NE(error.find(path + ":" + GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, NativeRejection,
    ::testing::Values(RejectCase{"GM", "3.97 6378136.3\n2 0 -4.8e-4 0\n",
                                 "1: native model header: GM 3.97"},
                      RejectCase{"Axis", "3.986 6378000\n2 0 -4.8e-4 0\n",
                                 "1: native model header: semi-major axis 6378000"},
                      RejectCase{"C", "3.986 6378136.3\n2 0 -4.8e-4 0\n\n2 1 1.5 0\n",
                                 "4: native model record rejected: |C| above 1"},
                      RejectCase{"Degree0", "3.986 6378136.3\n0 0 1 0\n",
                                 "2: native model record rejected: degree below 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- all formats

TEST(ModelFormats, OneModelInEveryFormatReducesToTheSameBits) {
  TempDir dir;
  const std::vector<testing::Coefficient> c = testing::synthetic_earth_model(30);
  ModelReadOptions o;
  o.degree_limit = 360;
  const ReducedModel native =
      reduce_model(read_model(dir.write("n.txt", testing::native_text(c)), o), 30);
  const std::string gfc = testing::gfc_text(c, "3.986004415E+14", "6378136.3", 30);
  testing::write_gzip(dir.file("g.gz"), gfc);
  for (const std::string& path :
       {dir.write("g.gfc", gfc), dir.file("g.gz"), dir.write("t.txt", testing::table_text(c))}) {
    SCOPED_TRACE(path);
    const LoadedModel model = read_model(path, o);
    EXPECT_EQ(model.kept_degree, 30);
    expect_same_bits(reduce_model(model, 30), native);
  }
}

// The same field given with another GM and radius: C(n,m) (GM'/GM) (R'/a)^n are the
// coefficients for GM and a, so every element must agree with the native model's.
TEST(ModelFormats, RescaledModelGivesTheSameElements) {
  TempDir dir;
  const int N = 24;
  const std::vector<testing::Coefficient> native = testing::synthetic_earth_model(N);
  const double GM_model = 3.986004418e14;
  const double R_model = 6378137.0;
  std::vector<testing::Coefficient> scaled = native;
  for (testing::Coefficient& c : scaled) {
    const double s =
        (GM_model / program_ellipsoid().GM) * std::pow(R_model / program_ellipsoid().a, c.n);
    c.C /= s;
    c.S /= s;
  }
  ModelReadOptions o;
  o.degree_limit = N;
  const ReducedModel a =
      reduce_model(read_model(dir.write("n.txt", testing::native_text(native)), o), N);
  const ReducedModel b = reduce_model(
      read_model(dir.write("s.gfc", testing::gfc_text(scaled, "3.986004418e+14", "6378137.0", N)),
                 o),
      N);
  const std::vector<Geodetic> points = {{40, 116, 0}, {-33.4, -70.5, 520}, {89.9, 10, 3000}};
  std::vector<double> ga(points.size() * 9);
  std::vector<double> gb(points.size() * 9);
  make_exact_engine(a, console_elements())->compute(points, ga);
  make_exact_engine(b, console_elements())->compute(points, gb);
  for (std::size_t k = 0; k < ga.size(); ++k) {
    if (k % 9 == 8) continue;  // the Laplace sum, zero apart from rounding
    // Rounding of the rescaled coefficients, about 1e-15 of each element.
    EXPECT_NEAR(gb[k], ga[k], 1e-11 * std::max(1.0, std::fabs(ga[k])))
        << "point " << k / 9 << " element " << k % 9;
  }
}

TEST(TableModel, GmAndRadiusFromOptionsAndDegreeZero) {
  TempDir dir;
  const std::string path =
      dir.write("t.txt", "0 0 1.0 0.0\n1 0 0 0\n1 1 0 0\n" +
                             testing::table_text(testing::synthetic_earth_model(5)));
  ModelReadOptions o;
  o.assumed_GM = program_ellipsoid().GM;
  o.assumed_radius = program_ellipsoid().a;
  LoadedModel model = read_model(path, o);
  EXPECT_EQ(model.GM, program_ellipsoid().GM);
  EXPECT_EQ(model.radius, program_ellipsoid().a);
  EXPECT_EQ(model.notes.size(), 1u);
  EXPECT_EQ(model.C00, 1.0);
  EXPECT_EQ(model.max_degree, 5);
  EXPECT_EQ(model.coefficient_count, 21);  // (0,0) ... (5,5)
  o.GM = 3.9860044e14;
  o.radius = 6378137.0;
  model = read_model(path, o);
  EXPECT_EQ(model.GM, 3.9860044e14);
  EXPECT_EQ(model.radius, 6378137.0);
  EXPECT_TRUE(model.notes.empty());
}

TEST(TableModel, ALineThatDoesNotParseNamesItsLine) {
  TempDir dir;
  const std::string path = dir.write("t.txt", "2 0 -4.8e-4 0\n\n2 1 abc 0\n");
  EXPECT_EQ(error_of([&] { read_model(path, {}); }),
            path + ":3: expected: n m C S [sigmaC sigmaS]");
  const std::string order = dir.write("o.txt", "2 0 -4.8e-4 0\n2 3 0 0\n");
  EXPECT_EQ(error_of([&] { read_model(order, {}); }),
            order + ":2: degree 2 order 3 outside 0 <= m <= n <= 50000");
}

TEST(DegreeVariances, SumOfSquaresPerDegree) {
  TempDir dir;
  const LoadedModel model =
      read_model(dir.write("t.txt", "0 0 1 0\n2 0 -3e-4 0\n2 1 1e-6 2e-6\n2 2 3e-6 -4e-6\n"), {});
  const std::vector<double> c = degree_variances(model);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_DOUBLE_EQ(c[2], 9e-8 + 1e-12 + 4e-12 + 9e-12 + 16e-12);
}

TEST(ModifiedJulianDate, CalendarDates) {
  // MJD 0 = 1858-11-17 and 51544 = 2000-01-01 by definition; the rest by day counts.
  EXPECT_EQ(modified_julian_date(1858, 11, 17), 0.0);
  EXPECT_EQ(modified_julian_date(2000, 1, 1), 51544.0);
  EXPECT_EQ(modified_julian_date(2000, 3, 1), 51544.0 + 31 + 29);
  EXPECT_EQ(modified_julian_date(2005, 1, 1), 51544.0 + 2 * 366 + 3 * 365);
  EXPECT_EQ(modified_julian_date(2001, 2, 29), std::nullopt);
  EXPECT_EQ(modified_julian_date(1900, 2, 29), std::nullopt);
  EXPECT_EQ(modified_julian_date(2000, 13, 1), std::nullopt);
}

}  // namespace
}  // namespace quendrill
