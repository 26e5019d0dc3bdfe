// Reading models in every format: recognition (and the formats that are named but not
// read), the native format bit for bit as the dialogue reads it, and the checks that make a
// model complete or refused: cut lines, duplicates, gaps, values that are not numbers,
// constants of other bodies, memory before allocation, special files.
#include "formats/ModelReader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/ModelOptions.hpp"
#include "cli/ReferenceOptions.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"
#include "core/ReducedModel.hpp"
#include "core/TideSystem.hpp"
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

const std::vector<testing::Coefficient> model4 = testing::synthetic_earth_model(4);

// The model reduced as every command and the Python module reduce it: reference_model()
// with the default reference system, to the degree the model was read to.
ReducedModel referenced(LoadedModel model) {
  ModelOptionValues values;
  values.model = model.path;
  return reference_model(std::move(model), values, ReferenceOptionValues{},
                         {Element::height_anomaly_ell})
      .model;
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

const std::string gsm_head =
    "header:\n"
    "    title: GRACE Geopotential GSM Coefficients TEST RL06\n"
    "    non-standard_attributes:\n"
    "        earth_gravity_param:\n"
    "            long_name: gravitational constant times mass of Earth\n"
    "            units: m3/s2\n"
    "            value: 3.9860044150E+14\n"
    "        mean_equator_radius:\n"
    "            long_name: mean equator radius\n"
    "            units: meters\n"
    "            value: 6.3781363000E+06\n"
    "        max_degree: 4\n"
    "        normalization: fully normalized\n"
    "        permanent_tide_flag: inclusive\n"
    "# End of YAML header\n";

std::string gsm_text(const std::vector<testing::Coefficient>& model) {
  std::string s = gsm_head;
  for (const testing::Coefficient& c : model) {
    s += testing::record_text("GRCOF2", c, " 1.0E-12 1.0E-12 20020404.0000 20020501.0000 nnnn");
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DetectFormat,
    ::testing::Values(
        DetectCase{"Native", testing::native_text(model4), false, ModelFormat::Native},
        DetectCase{"NativeGzip", testing::native_text(model4), true, ModelFormat::Native},
        DetectCase{"NativeWithByteOrderMark", "\xEF\xBB\xBF" + testing::native_text(model4), false,
                   ModelFormat::Native},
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
        DetectCase{"Gsm", gsm_text(model4), false, ModelFormat::Gsm},
        DetectCase{"Unknown", "EGM96 coefficients\n2 0 -4.8e-4 0\n", false, std::nullopt,
                   "model.dat:1: unknown model format"},
        DetectCase{"Binary",
                   std::string("\x7f"
                               "ELF\x02\x01\x01\0\0\0",
                               10),
                   false, std::nullopt, "model.dat:1: unknown model format (binary data)"},
        DetectCase{"Empty", "", false, std::nullopt, "model.dat: empty file"},
        DetectCase{"EmptyGzip", "", true, std::nullopt, "model.dat: empty file (gzip-compressed)"},
        // Formats users have that are named, not read.
        DetectCase{"PdsShadr",
                   "1.7380000000000000e+03, 4.9028001224452998e+03, 0.0, 900, 900, 1, 0.0, 0.0\n"
                   "0, 0, 1.0, 0.0, 0.0, 0.0\n",
                   false, std::nullopt,
                   "model.dat:1: a PDS SHADR table (reference radius 1738 km, GM 4902.8 "
                   "km^3/s^2, degree 900), the format of the Moon's and the planets' models: "
                   "quendrill reads Earth models in the ICGEM, GRACE Level-2 GSM, native and "
                   "plain-table formats"},
        DetectCase{"PdsLabel", "PDS_VERSION_ID = PDS3\nRECORD_TYPE = FIXED_LENGTH\n", false,
                   std::nullopt, "model.dat:1: a PDS label"},
        DetectCase{"Shm",
                   "FIRST                SHM     GFZ POTSDAM  20050315\n"
                   "EARTH 0.3986004415D+15 0.6378136460D+07\n"
                   "SHM       5    5 1.00 fully normalized exclusive permanent tide\n"
                   "GRCOF2    0    0 0.100000000000D+01 0.000000000000D+00 0.0D+00 0.0D+00\n",
                   false, std::nullopt, "model.dat:4: the SHM format"}),
    [](const auto& info) { return std::string(info.param.name); });

// The head of a model: what its header states, from at most model_head_bytes of its text.
// Beyond that bound lie blank lines here, which no reader would take for records: had the
// file been read whole, a native model would have given its degree.
TEST(ModelHead, StatesWhatTheHeaderSaysWithoutReadingFurther) {
  const std::string padding(model_head_bytes * 2, '\n');
  const std::string icgem = testing::gfc_text(model4, "3.986004415e14", "6378136.3", 4);
  struct Case {
    const char* name;
    std::string content;
    bool gzip;
    int degree;
    const char* tide_system;
  };
  const Case cases[] = {
      {"IcgemLarge", icgem + padding, false, 4, "tide_free"},
      {"IcgemLargeGzip", icgem + padding, true, 4, "tide_free"},
      {"GsmLarge", gsm_text(model4) + padding, false, 4, "zero_tide"},
      {"GsmSmall", gsm_text(model4), true, 4, "zero_tide"},
      {"NativeSmall", testing::native_text(model4), false, 4, "unknown"},
      {"NativeLarge", testing::native_text(model4) + padding, false, -1, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("model.dat");
    if (c.gzip)
      testing::write_gzip(path, c.content);
    else
      dir.write("model.dat", c.content);
    const ModelHead head = read_model_head(path);
    EXPECT_EQ(head.detected.gzip, c.gzip);
    EXPECT_EQ(head.max_degree, c.degree);
    EXPECT_EQ(head.tide_system, c.tide_system);
  }
  TempDir dir;
  std::string cut_header = icgem;
  cut_header.resize(icgem.find("end_of_head"));
  dir.write("cut.gfc", cut_header);
  EXPECT_NE(error_of([&] {
              read_model_head(dir.file("cut.gfc"));
            }).find("ICGEM header without end_of_head"),
            std::string::npos);
}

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

class NativeModel : public ::testing::TestWithParam<std::tuple<bool, int>> {};  // gzip, threads

// Large enough (about 2 MB) to be parsed in pieces on several threads.
TEST_P(NativeModel, ReducesBitForBitAsTheDialogue) {
  const auto [gzip, threads] = GetParam();
  TempDir dir;
  const std::string text = testing::native_text(testing::synthetic_earth_model(200));
  const std::string plain = dir.write("plain.txt", text);
  const std::string path = gzip ? dir.file("model.gz") : plain;
  if (gzip) testing::write_gzip(path, text);
  ModelReadOptions o;
  o.degree_limit = max_degree_exact;
  o.threads = threads;
  const LoadedModel model = read_model(path, o);
  EXPECT_EQ(model.format_name, "native");
  EXPECT_EQ(model.max_degree, 200);
  EXPECT_EQ(model.kept_degree, 200);
  EXPECT_EQ(model.GM, 3.986004415e14);
  EXPECT_EQ(model.radius, 6378136.3);
  EXPECT_EQ(model.coefficient_count, 201 * 202 / 2 - 3);  // degrees 2 ... 200
  EXPECT_TRUE(model.sigma_C.empty());
  expect_same_bits(referenced(model), dialogue_model(plain));
}

INSTANTIATE_TEST_SUITE_P(PlainAndGzip, NativeModel,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1, 3)));

TEST(NativeModel, DegreeFollowsTheLastRecordWithANote) {
  TempDir dir;
  std::vector<testing::Coefficient> c = testing::synthetic_earth_model(10);
  const auto last =
      std::find_if(c.begin(), c.end(), [](const auto& x) { return x.n == 3 && x.m == 1; });
  const testing::Coefficient c31 = *last;
  c.erase(last);
  c.push_back(c31);  // a last record of degree 3
  const LoadedModel model = read_model(dir.write("m.txt", testing::native_text(c)), {});
  EXPECT_EQ(model.max_degree, 3);
  EXPECT_EQ(model.kept_degree, 3);
  ASSERT_EQ(model.notes.size(), 1u);
  EXPECT_NE(model.notes[0].find("records up to degree 10"), std::string::npos);
  EXPECT_EQ(model.C[cnm_index(3, 1)], std::stod(testing::record_text("", c31).substr(4, 22)));
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* name;
  std::string content;
  std::string error;  // the message after "PATH"
  std::uint64_t budget = 0;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheFileTheLineAndTheReason) {
  TempDir dir;
  const std::string path = dir.write("m.txt", GetParam().content);
  ModelReadOptions o;
  o.memory_budget = GetParam().budget;
  EXPECT_EQ(error_of([&] { read_model(path, o); }), path + GetParam().error);
}

const std::string nh = "3.986004415 6378136.3\n";  // native header
const std::string gfc_head =
    "begin_of_head\nproduct_type gravity_field\nmodelname T\n"
    "earth_gravity_constant 3.986004415E+14\nradius 6378136.3\nmax_degree 3\nerrors no\n"
    "end_of_head\n";  // 8 lines
// The pairs of degrees 2 and 3 apart from (3,3), written as `key n m C S`.
std::string records_to_32(const std::string& key) {
  std::string s;
  for (const testing::Coefficient& c : testing::synthetic_earth_model(3)) {
    if (c.n == 3 && c.m == 3) break;
    s += testing::record_text(key.c_str(), c);
  }
  return s;
}
const std::string native_to_32 = nh + records_to_32("");  // lines 2 ... 7
// The pairs of degrees 2 ... 45 apart from (45,45), the last written "45 44 -1.2e-09 5.6e-10":
// lines 2 ... 1078.
std::string records_to_45() {
  std::string s;
  for (const testing::Coefficient& c : testing::synthetic_earth_model(45)) {
    if (c.n == 45 && c.m >= 44) break;
    s += testing::record_text("", c);
  }
  return s + "45 44 -1.2e-09 5.6e-10\n";
}
const std::string gfc_to_32 = gfc_head + records_to_32("gfc");  // lines 9 ... 14

INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    ::testing::Values(
        // The console program's own tests, with their line.
        RefusalCase{
            "NativeGM", "3.97 6378136.3\n2 0 -4.8e-4 0\n",
            ":1: native model header: GM 3.97 outside 3.98 ... 3.99 (units of 1e14 m^3/s^2)"},
        // A Moon model whose first line holds GM and radius in SI units, and one in the
        // native header's units: the body is named, not a range.
        RefusalCase{"MoonTableSI", "4.9028001224453e+12 1.738e+06 0 660 660 1\n2 0 -9.08e-5 0\n",
                    ":1: a model of the Moon (GM 4.902800122e+12 m^3/s^2 in its first line): "
                    "quendrill computes Earth gravity field elements, and its native model header "
                    "is GM/1e14 of the Earth (3.98 ... 3.99) and a"},
        RefusalCase{"MoonNativeHeader", "0.049028 1738000\n2 0 -9.08e-5 0\n",
                    ":1: a model of the Moon (GM 4.9028e+12 m^3/s^2 in its first line): "
                    "quendrill computes Earth gravity field elements, and its native model header "
                    "is GM/1e14 of the Earth (3.98 ... 3.99) and a"},
        RefusalCase{
            "NativeAxis", "3.986 6378000\n2 0 -4.8e-4 0\n",
            ":1: native model header: semi-major axis 6378000 outside 6378100 ... 6378140 m"},
        RefusalCase{"NativeC", nh + "2 0 -4.8e-4 0\n\n2 1 1.5 0\n",
                    ":4: native model record rejected: |C| above 1"},
        RefusalCase{"NativeDegree0", nh + "0 0 1 0\n",
                    ":2: native model record rejected: degree below 1 (or not a number)"},
        // Values that are not numbers: the record reader's -1 is never a coefficient.
        RefusalCase{"NativeNan", native_to_32 + "3 3 nan 0\n",
                    ":8: native model record: C 'nan' is not a number"},
        RefusalCase{"NativeInf", native_to_32 + "3 3 0 -inf\n",
                    ":8: native model record: S '-inf' is not a number"},
        RefusalCase{"NativeBeyondDouble", native_to_32 + "3 3 1e400 0\n",
                    ":8: native model record: C '1e400' is not a number"},
        RefusalCase{"NativeTypo", native_to_32 + "3 3 7.2e-07 1.4l-06\n",
                    ":8: native model record: S '1.4l-06' is not a number"},
        RefusalCase{"NativeNul", native_to_32 + std::string("3 3 7.2e-07 1\0", 14) + "\n",
                    ":8: native model record: S '1\\x00' is not a number"},
        RefusalCase{"NativeDegreeNotAnInteger", native_to_32 + "5.5 3 0 0\n",
                    ":8: native model record: degree '5.5' is not an integer"},
        RefusalCase{"NativeOrderAboveDegree", native_to_32 + "3 4 0 0\n",
                    ":8: native model record: degree 3 order 4 is not a pair 0 <= m <= n with 1 "
                    "<= n <= 50000"},
        // Complete or refused.
        RefusalCase{"NativeDuplicate", native_to_32 + "2 1 0 0\n3 3 0 0\n",
                    ":8: degree 2 order 1 given twice: on lines 3 and 8"},
        RefusalCase{"NativeMissingPair",
                    nh + records_to_32("").substr(records_to_32("").find('\n') + 1) + "3 3 0 0\n",
                    ": the last record (line 7) has degree 3 but only 6 of the 7 pairs of degrees "
                    "2 ... 3 have a record; the first missing is degree 2 order 0 (--allow-gaps "
                    "reads missing pairs as 0)"},
        // A cut inside the last field of the first 1000 lines leaves a value above 1 that
        // the console program's recognition rejects; further down the cut itself is found.
        RefusalCase{"NativeCutLastLine", nh + records_to_45() + "45 45 -1.234e-09 5.6e-1",
                    ":1079: the file ends inside this record (cut short?): '5.6e-1' is shorter "
                    "than the same field '5.6e-10' of line 1078"},
        // The 49-byte file whose last record announces degree 15000: refused before any
        // memory is claimed for that degree.
        RefusalCase{"Native49Bytes", "3.986004415 6378136.3\n2 0 -4.8e-4 0\n15000 0 0 0\n",
                    ": the last record (line 3) has degree 15000 but only 2 of the 112522498 "
                    "pairs of degrees 2 ... 15000 have a record; the first missing is degree 2 "
                    "order 1 (--allow-gaps reads missing pairs as 0)",
                    1 << 20},
        RefusalCase{
            "IcgemCutLine", gfc_to_32 + "gfc 3 3 7.2e-07 -1",
            ":15: the file ends inside this record (cut short?): '-1' is shorter than "
            "the same field '" +
                std::string(records_to_32("gfc").substr(records_to_32("gfc").rfind(' ') + 1, 21)) +
                "' of line 14"},
        RefusalCase{"IcgemSigmasMissing",
                    "earth_gravity_constant 3.986e14\nradius 6378136.3\nmax_degree 2\n"
                    "errors formal\nend_of_head\ngfc 2 0 -4.8e-4 0 1e-12 1e-12\ngfc 2 1 0 0\n",
                    ":7: gfc record without its sigma C and sigma S (the header says errors)"},
        RefusalCase{"IcgemDuplicate", gfc_to_32 + "gfc 3 3 0 0\ngfc 2 2 0 0\n",
                    ":16: degree 2 order 2 given twice: on lines 11 and 16"},
        RefusalCase{"IcgemMissing",
                    gfc_head +
                        records_to_32("gfc").substr(0, records_to_32("gfc").rfind("gfc 3 2")) +
                        "gfc 3 3 0 0\n",
                    ": max_degree 3 announced but only 6 of the 7 pairs of degrees 2 ... 3 have "
                    "a record; the first missing is degree 3 order 2 (--allow-gaps reads missing "
                    "pairs as 0)"},
        RefusalCase{"IcgemNan", gfc_to_32 + "gfc 3 3 nan 0\n",
                    ":15: gfc record: C 'nan' is not a number"},
        // A 1.5 kB file announcing degree 20000 with a record there: refused for its gaps,
        // within a budget of 1 MB (the degree alone would claim 6.4 GB).
        RefusalCase{"IcgemMaxDegree20000",
                    "earth_gravity_constant 3.986e14\nradius 6378136.3\nmax_degree 20000\n"
                    "end_of_head\n" +
                        records_to_32("gfc") + "gfc 20000 0 0 0\n",
                    ": max_degree 20000 announced but only 7 of the 200029998 pairs of degrees 2 "
                    "... 20000 have a record; the first missing is degree 3 order 3 (--allow-gaps "
                    "reads missing pairs as 0)",
                    1 << 20},
        // Models of other bodies, and constants no model has.
        RefusalCase{"Moon",
                    "product_type gravity_field\nmodelname GRGM1200A\ngravity_constant "
                    "4.90279981e12\nradius 1738000\nmax_degree 2\nend_of_head\ngfc 2 0 0 0\n",
                    ":3: model of the Moon (GM 4.9028e12): quendrill computes Earth gravity field "
                    "elements"},
        RefusalCase{"Venus",
                    "earth_gravity_constant 3.248585920e14\nradius 6051000\nmax_degree 2\n"
                    "end_of_head\ngfc 2 0 0 0\n",
                    ":1: model of Venus (GM 3.2486e14): quendrill computes Earth gravity field "
                    "elements"},
        RefusalCase{"BodyKey",
                    "body mars\nearth_gravity_constant 3.986e14\nradius 6378136.3\nmax_degree 2\n"
                    "end_of_head\ngfc 2 0 0 0\n",
                    ":2: model of mars (GM 3.986e14): quendrill computes Earth gravity field "
                    "elements"},
        RefusalCase{"GmBeyondAnyBody",
                    "earth_gravity_constant 1e308\nradius 6378136.3\nmax_degree 2\nend_of_head\n",
                    ":1: GM 1e308 m^3/s^2: not an Earth model's (3.986e14 m^3/s^2 within 1 %)"},
        RefusalCase{"RadiusBeyondTheEarth",
                    "earth_gravity_constant 3.986e14\nradius 1e300\nmax_degree 2\nend_of_head\n",
                    ":1: reference radius 1e300 m: not an Earth model's (6378137 m within 1 %)"},
        // A decimal comma splits a number into two fields: the record has one field more
        // than its format reads, and the values from there on are wrong.
        RefusalCase{"NativeDecimalComma", native_to_32 + "3 3 7.2e-07 1,4e-06\n",
                    ":8: '1,4e-06' has a decimal comma, which splits the number in two: the "
                    "record has more fields than a native model record (n m C S) holds (write "
                    "numbers with a decimal point)"},
        RefusalCase{"IcgemDecimalComma", gfc_to_32 + "gfc 3 3 7,2e-07 1.4e-06\n",
                    ":15: '7,2e-07' has a decimal comma, which splits the number in two: the "
                    "record has more fields than a gfc record holds (write numbers with a "
                    "decimal point)"},
        RefusalCase{"IcgemTrendDecimalComma", gfc_to_32 + "gfc 3 3 0 0\ntrnd 2 0 1,5e-11 0\n",
                    ":16: '1,5e-11' has a decimal comma, which splits the number in two: the "
                    "record has more fields than a trnd record holds (write numbers with a "
                    "decimal point)"},
        RefusalCase{"TableDecimalComma", "2 0 -4,84e-4 0\n",
                    ":1: '-4,84e-4' has a decimal comma, which splits the number in two: the "
                    "record has more fields than a record of this table (n m C S) holds (write "
                    "numbers with a decimal point)"},
        RefusalCase{"GsmDecimalComma",
                    gsm_head + "GRCOF2 2 0 -4,84e-4 0 1e-12 1e-12 20020404.0000 "
                               "20020501.0000 nnnn\n",
                    ":16: '-4,84e-4' has a decimal comma, which splits the number in two: the "
                    "record has more fields than a GRCOF2 record (GRCOF2 n m C S sigmaC sigmaS "
                    "t0 t1 flags) holds (write numbers with a decimal point)"},
        // Damaged epochs of a GRACE month.
        RefusalCase{"GsmMonth13",
                    gsm_head + "GRCOF2 2 0 -4.84e-4 0 1e-12 1e-12 20031301.0000 "
                               "20040101.0000 nnnn\n",
                    ":16: GRCOF2 record: epoch '20031301.0000' is not yyyymmdd[.hhmm]"},
        RefusalCase{"GsmEpochWord",
                    gsm_head + "GRCOF2 2 0 -4.84e-4 0 1e-12 1e-12 20030101.0000 abc nnnn\n",
                    ":16: GRCOF2 record: epoch 'abc' is not yyyymmdd[.hhmm]"},
        RefusalCase{"GsmEpochsReversed",
                    gsm_head + "GRCOF2 2 0 -4.84e-4 0 1e-12 1e-12 20030201.0000 "
                               "20030101.0000 nnnn\n",
                    ":16: GRCOF2 record: interval 20030201.0000 ... 20030101.0000 is empty"},
        // Finite values no model holds: a fully normalized coefficient or sigma of degree 2
        // and above beyond 1 (the native recognition's bound, also beyond its first 1000
        // lines), a negative sigma, a topography's height coefficient beyond 10 km.
        RefusalCase{"NativeBeyondOneAfterLine1001", nh + records_to_45() + "45 45 2 0\n",
                    ":1079: degree 45 order 45: C 2 exceeds 1 in magnitude, which no fully "
                    "normalized coefficient of a real model does"},
        RefusalCase{"IcgemBeyondOne", gfc_to_32 + "gfc 3 3 0 1e308\n",
                    ":15: degree 3 order 3: S 1e+308 exceeds 1 in magnitude, which no fully "
                    "normalized coefficient of a real model does"},
        RefusalCase{"IcgemUnnormalizedBeyondOne",
                    "earth_gravity_constant 3.986e14\nradius 6378136.3\nmax_degree 2\n"
                    "norm unnormalized\nend_of_head\ngfc 2 0 -4.8e-4 0\ngfc 2 1 0 0\n"
                    "gfc 2 2 1d300 0\n",
                    ":8: degree 2 order 2: C 1.54919e+300 exceeds 1 in magnitude, which no fully "
                    "normalized coefficient of a real model does"},
        RefusalCase{"IcgemGfctBeyondOne", gfc_to_32 + "gfct 3 3 5 0 20000101\n",
                    ":15: degree 3 order 3: C 5 exceeds 1 in magnitude, which no fully "
                    "normalized coefficient of a real model does"},
        RefusalCase{"IcgemNegativeSigma",
                    "earth_gravity_constant 3.986e14\nradius 6378136.3\nmax_degree 2\n"
                    "errors formal\nend_of_head\ngfc 2 0 -4.8e-4 0 -1e-12 1e-12\n",
                    ":6: degree 2 order 0: sigma C -1e-12 is negative"},
        RefusalCase{"TableBeyondOne", "2 0 1e3 0\n",
                    ":1: degree 2 order 0: C 1000 exceeds 1 in magnitude, which no fully "
                    "normalized coefficient of a real model does"},
        RefusalCase{"GsmSigmaBeyondOne",
                    gsm_head + "GRCOF2 2 0 -4.84e-4 0 5 1e-12 20020404.0000 20020501.0000 nnnn\n",
                    ":16: degree 2 order 0: sigma C 5 exceeds 1 in magnitude, which no fully "
                    "normalized coefficient of a real model does"},
        RefusalCase{"TopographyBeyond10km",
                    "product_type topography\nmax_degree 2\nend_of_head\ngfc 0 0 -2400 0\n"
                    "gfc 2 1 2e5 0\n",
                    ":5: degree 2 order 1: C 200000 m exceeds 10000 m in magnitude, which no "
                    "coefficient of the Earth's topography reaches"},
        // Plain tables.
        RefusalCase{"Table21Bytes", "32000,51,.5,1,0.d\n",
                    ": records up to degree 32000 but only 1 of the 512047998 pairs of degrees 2 "
                    "... 32000 have a record; the first missing is degree 2 order 0 (--allow-gaps "
                    "reads missing pairs as 0)",
                    1 << 20},
        RefusalCase{"TableSigmasMissing", "2 0 -4.8e-4 0 1e-12 1e-12\n2 1 0 0\n",
                    ":2: expected: n m C S sigmaC sigmaS (the first record has sigma columns)"},
        RefusalCase{"TableDuplicate", testing::table_text(model4) + "4 4 0 0 0 0\n",
                    ":13: degree 4 order 4 given twice: on lines 12 and 13"},
        // More memory than the budget: a complete degree-40 model in 10 kB.
        RefusalCase{"Budget", testing::table_text(testing::synthetic_earth_model(40)),
                    ": degree 40 needs 28 kB for 861 coefficient pairs, more than the memory "
                    "budget of 10 kB (--max-memory raises it, --max-degree lowers the degree)",
                    10000},
        RefusalCase{"LongLine", gfc_to_32 + std::string(100000, '1') + "\ngfc 3 3 0 0\n",
                    ":15: line longer than 80000 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- accepted, with a note

TEST(IncompleteModel, GapsAllowedAreZeroWithANote) {
  TempDir dir;
  const std::string path = dir.write(
      "m.txt", nh + records_to_32("").substr(records_to_32("").find('\n') + 1) + "3 3 1e-7 2e-7\n");
  ModelReadOptions o;
  o.allow_gaps = true;
  const LoadedModel m = read_model(path, o);
  EXPECT_EQ(m.max_degree, 3);
  EXPECT_EQ(m.missing_pairs, 1);
  EXPECT_EQ(m.C[cnm_index(2, 0)], 0.0);
  EXPECT_EQ(m.C[cnm_index(3, 3)], 1e-7);
  ASSERT_EQ(m.notes.size(), 1u);
  EXPECT_EQ(m.notes[0],
            "1 of the 7 pairs of degrees 2 ... 3 have no record and are read as 0 "
            "(--allow-gaps); the first is degree 2 order 0");
}

// A header max_degree above the records lowers the degree: the file with
// max_degree 90 whose records stop at degree 20, and a max_degree of 20000 over ten records
// read within a budget of 1 MB.
TEST(IncompleteModel, RecordsEndingBelowMaxDegreeLowerTheDegree) {
  TempDir dir;
  for (int announced : {90, 20000}) {
    const int N = announced == 90 ? 20 : 3;
    const std::string path =
        dir.write("m.gfc", testing::gfc_text(testing::synthetic_earth_model(N), "3.986004415e14",
                                             "6378136.3", announced));
    ModelReadOptions o;
    o.memory_budget = 1 << 20;
    const LoadedModel m = read_model(path, o);
    EXPECT_EQ(m.max_degree, N);
    EXPECT_EQ(m.kept_degree, N);
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0], "max_degree " + std::to_string(announced) +
                              " in the header, but the records end at degree " + std::to_string(N) +
                              ": the model is read to degree " + std::to_string(N));
  }
}

// Sparse records above what the bytes of the file could complete are kept aside and placed
// afterwards: the memory is claimed for the degree the records reach, with gaps allowed.
TEST(IncompleteModel, SparseHighDegreeRecordsWithGapsAllowed) {
  TempDir dir;
  const std::string path = dir.write("t.txt", "2 0 -4.8e-4 0\n1500 7 1e-9 -2e-9\n900 900 3e-9 0\n");
  ModelReadOptions o;
  o.allow_gaps = true;
  const LoadedModel m = read_model(path, o);
  EXPECT_EQ(m.max_degree, 1500);
  EXPECT_EQ(m.C[cnm_index(1500, 7)], 1e-9);
  EXPECT_EQ(m.S[cnm_index(1500, 7)], -2e-9);
  EXPECT_EQ(m.C[cnm_index(900, 900)], 3e-9);
  EXPECT_EQ(m.coefficient_count, 3);
  EXPECT_EQ(m.missing_pairs, static_cast<long>(1501 * 1502 / 2 - 3 - 3));
}

// ---------------------------------------------------------------- every format

TEST(ModelFormats, OneModelInEveryFormatReducesToTheSameBits) {
  TempDir dir;
  const std::vector<testing::Coefficient> c = testing::synthetic_earth_model(30);
  ModelReadOptions o;
  o.degree_limit = 360;
  const ReducedModel native =
      referenced(read_model(dir.write("n.txt", testing::native_text(c)), o));
  const std::string gfc = testing::gfc_text(c, "3.986004415E+14", "6378136.3", 30);
  testing::write_gzip(dir.file("g.gz"), gfc);
  for (const std::string& path :
       {dir.write("g.gfc", gfc), dir.file("g.gz"), dir.write("t.txt", testing::table_text(c)),
        dir.write("bom.gfc", "\xEF\xBB\xBF" + gfc), dir.write("crlf.txt", [&] {
          std::string s;
          for (char ch : testing::table_text(c))
            s += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
          return s;
        }())}) {
    SCOPED_TRACE(path);
    const LoadedModel model = read_model(path, o);
    EXPECT_EQ(model.kept_degree, 30);
    expect_same_bits(referenced(model), native);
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
      referenced(read_model(dir.write("n.txt", testing::native_text(native)), o));
  const ReducedModel b = referenced(read_model(
      dir.write("s.gfc", testing::gfc_text(scaled, "3.986004418e+14", "6378137.0", N)), o));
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

TEST(TableModel, GmAndRadiusFromOptionsDegreeZeroAndSigmas) {
  TempDir dir;
  const std::string path =
      dir.write("t.txt", "0 0 1.0 0.0 0 0\n1 0 0 0 0 0\n1 1 0 0 0 0\n" +
                             testing::table_text(testing::synthetic_earth_model(5)));
  ModelReadOptions o;
  LoadedModel model = read_model(path, o);
  EXPECT_EQ(model.GM, 0.0);  // not stated
  EXPECT_EQ(model.radius, 0.0);
  EXPECT_EQ(model.notes.size(), 1u);
  EXPECT_EQ(model.C00, 1.0);
  EXPECT_EQ(model.max_degree, 5);
  EXPECT_EQ(model.coefficient_count, 21);           // (0,0) ... (5,5)
  ASSERT_EQ(model.sigma_C.size(), model.C.size());  // the fixture's sigma columns are 0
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

TEST(GsmModel, ReadsTheYamlHeaderAndGrcof2Records) {
  TempDir dir;
  std::vector<testing::Coefficient> c = testing::synthetic_earth_model(4);
  c.insert(c.begin(), {0, 0, 1.0, 0.0});
  const LoadedModel m =
      read_model(dir.write("GSM-2_2002095-2002120_GRAC_UTCSR_BA01_0600", gsm_text(c)), {});
  EXPECT_EQ(m.format_name, "gsm");
  EXPECT_EQ(m.model_name, "GRACE Geopotential GSM Coefficients TEST RL06");
  EXPECT_EQ(m.GM, 3.986004415e14);
  EXPECT_EQ(m.radius, 6378136.3);
  EXPECT_EQ(m.tide_system, "zero_tide");
  EXPECT_EQ(m.max_degree, 4);
  EXPECT_EQ(m.C00, 1.0);
  for (const testing::Coefficient& x : c) {
    char written[32];  // the value as the file has it
    std::snprintf(written, sizeof written, "%.15e", x.C);
    EXPECT_EQ(m.C[cnm_index(x.n, x.m)], x.n == 0 ? 0.0 : std::stod(written));  // C00 apart
    if (x.n > 0) {
      EXPECT_EQ(m.sigma_S[cnm_index(x.n, x.m)], 1e-12);
    }
  }
  ASSERT_EQ(m.validity_intervals.size(), 1u);
  EXPECT_EQ(m.validity_intervals[0],
            (EpochInterval{*modified_julian_date(2002, 4, 4), *modified_julian_date(2002, 5, 1)}));
  EXPECT_EQ(m.notes.at(0), "a GRACE Level-2 solution: the mean field of 2002-04-04 to 2002-05-01");
}

// The permanent_tide_flag of GSM headers (GRACE-FO Level-2 handbook): "inclusive" keeps the
// permanent tide in C(2,0) (zero tide), "exclusive" removes it (tide free); JPL writes
// a phrase. Anything else is unknown, with a note.
struct TideFlagCase {
  const char* flag;
  const char* tide_system;
};
void PrintTo(const TideFlagCase& c, std::ostream* os) { *os << '"' << c.flag << '"'; }
class GsmTideFlag : public ::testing::TestWithParam<TideFlagCase> {};

TEST_P(GsmTideFlag, NamesTheTideSystem) {
  TempDir dir;
  std::string text = gsm_text(testing::synthetic_earth_model(4));
  const std::string line = "permanent_tide_flag: inclusive";
  text.replace(text.find(line), line.size(),
               std::string("permanent_tide_flag: ") + GetParam().flag);
  const LoadedModel m = read_model(dir.write("gsm.txt", text), {});
  EXPECT_EQ(m.tide_system, GetParam().tide_system);
  const bool noted = std::any_of(m.notes.begin(), m.notes.end(), [](const std::string& n) {
    return n.find("permanent_tide_flag") != std::string::npos;
  });
  EXPECT_EQ(noted, std::string(GetParam().tide_system) == "unknown");
}

INSTANTIATE_TEST_SUITE_P(Flags, GsmTideFlag,
                         ::testing::Values(TideFlagCase{"inclusive", "zero_tide"},
                                           TideFlagCase{"exclusive", "tide_free"},
                                           TideFlagCase{"inclusive permanent tide", "zero_tide"},
                                           TideFlagCase{"'Exclusive'", "tide_free"},
                                           TideFlagCase{"INCLUSIVE", "zero_tide"},
                                           TideFlagCase{"none", "unknown"}),
                         [](const ::testing::TestParamInfo<TideFlagCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.flag))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A GSM month (zero tide) converted to tide free and back: a file that states the tide-free
// C(2,0) converts to the bits of the month's own.
TEST(GsmModel, TideConversionRoundTripsToTheLastBit) {
  TempDir dir;
  const std::vector<testing::Coefficient> c = testing::synthetic_earth_model(4);
  const std::string month = dir.write("month.txt", gsm_text(c));
  // The month's C(2,0) as read, converted, and written with every digit.
  const double C20 = read_model(month, {}).C[cnm_index(2, 0)];
  char record[160];
  std::snprintf(record, sizeof record, "GRCOF2 2 0 %.17e 0.0",
                convert_C20(C20, TideSystem::zero_tide, TideSystem::tide_free));
  std::string text = gsm_text(c);
  text.replace(text.find("inclusive"), 9, "exclusive");
  const std::size_t at = text.find("GRCOF2 2 0 ");
  text.replace(at, text.find(" 1.0E-12", at) - at, record);
  const std::string converted = dir.write("free.txt", text);
  const auto reduced = [](const std::string& path, const char* tide) {
    ModelOptionValues values;
    values.model = path;
    ReferenceOptionValues ref;
    ref.tide_system = tide;
    return reference_model(read_model(path, {}), values, ref, {Element::height_anomaly_ell}).model;
  };
  const ReducedModel there = reduced(month, "tide_free");
  const ReducedModel back = reduced(converted, "zero_tide");
  const ReducedModel own = reduced(month, "zero_tide");
  EXPECT_EQ(std::bit_cast<std::uint64_t>(back.C[cnm_index(2, 0)]),
            std::bit_cast<std::uint64_t>(own.C[cnm_index(2, 0)]));
  EXPECT_NE(there.C[cnm_index(2, 0)], own.C[cnm_index(2, 0)]);
}

// ---------------------------------------------------------------- special files

// A model given as a FIFO is read once (it used to be opened several times and hang), and
// so is one on standard input.
TEST(SpecialFiles, FifoAndStandardInput) {
  std::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const std::string text = testing::gfc_text(model4, "3.986004415e14", "6378136.3", 4);
  const std::string fifo = dir.file("model.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  const LoadedModel from_fifo = read_model(fifo, {});
  writer.join();
  EXPECT_EQ(from_fifo.format_name, "icgem1.0");
  EXPECT_EQ(from_fifo.coefficient_count, 12);

  // /dev/stdin on a pipe: the recogniser must not lose the start of the text.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int saved = ::dup(0);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
  std::thread feeder([&] {
    testing::write_gzip(dir.file("m.gz"), text);
    const std::string gz = testing::read_file(dir.file("m.gz"));
    EXPECT_EQ(::write(fds[1], gz.data(), gz.size()), static_cast<ssize_t>(gz.size()));
    ::close(fds[1]);
  });
  const std::string error = error_of([&] {
    const LoadedModel m = read_model("/dev/stdin", {});
    EXPECT_TRUE(m.detected.gzip);
    EXPECT_EQ(m.coefficient_count, 12);
  });
  feeder.join();
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(error, "(no error)");
}

// ---------------------------------------------------------------- helpers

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

TEST(EpochText, DateAndTimeToTheMinute) {
  EXPECT_EQ(epoch_text(51544.0), "2000-01-01");
  EXPECT_EQ(epoch_text(51544.0 + 1.0 / 24.0), "2000-01-01 01:00");
  EXPECT_EQ(epoch_text(51544.0 + 17.0 / 24.0 + 51.0 / 1440.0), "2000-01-01 17:51");
  EXPECT_EQ(epoch_text(0.0), "1858-11-17");
}

}  // namespace
}  // namespace quendrill
