// The ICGEM reader: header keywords, records, time-variable terms and normalization.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/ModelReader.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

std::string head(const std::string& extra, int max_degree = 4) {
  return "begin_of_head\nproduct_type gravity_field\nmodelname T\n"
         "earth_gravity_constant 3.986004415E+14\nradius 6378136.3\nmax_degree " +
         std::to_string(max_degree) + "\nerrors no\n" + extra + "end_of_head\n";
}

double C(const LoadedModel& m, int n, int k) { return m.C[cnm_index(n, k)]; }
double S(const LoadedModel& m, int n, int k) { return m.S[cnm_index(n, k)]; }

// The message of the InputError that reading `text` throws.
std::string read_error(const TempDir& dir, const std::string& text,
                       std::optional<double> epoch = {});

LoadedModel read(const TempDir& dir, const std::string& text, std::optional<double> epoch = {}) {
  ModelReadOptions o;
  o.epoch_mjd = epoch;
  return read_model(dir.write("m.gfc", text), o);
}

std::string read_error(const TempDir& dir, const std::string& text, std::optional<double> epoch) {
  try {
    read(dir, text, epoch);
  } catch (const InputError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(IcgemHeader, KeywordsReachTheModel) {
  TempDir dir;
  const LoadedModel m =
      read(dir, head("tide_system zero_tide\nformat icgem1.0\n") + "gfc 2 0 -4.8D-04 0.0\n");
  EXPECT_EQ(m.format_name, "icgem1.0");
  EXPECT_EQ(m.model_name, "T");
  EXPECT_EQ(m.GM, 3.986004415e14);
  EXPECT_EQ(m.radius, 6378136.3);
  EXPECT_EQ(m.tide_system, "zero_tide");
  EXPECT_EQ(m.max_degree, 4);
  EXPECT_EQ(m.kept_degree, 4);
  EXPECT_EQ(m.coefficient_count, 1);
  EXPECT_EQ(C(m, 2, 0), -4.8e-4);
}

struct ErrorCase {
  const char* name;
  std::string text;
  const char* error;  // after "m.gfc:"
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class IcgemError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(IcgemError, NamesTheFileAndLine) {
  TempDir dir;
  EXPECT_EQ(read_error(dir, GetParam().text), dir.file("m.gfc") + ":" + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IcgemError,
    ::testing::Values(
        ErrorCase{"NoHeaderEnd", "modelname X\nradius 6378136.3\n",
                  "2: ICGEM header without end_of_head"},
        ErrorCase{"RecordInHeader", "modelname X\ngfc 2 0 1e-3 0\n",
                  "2: record gfc before end_of_head"},
        ErrorCase{"NoGM", "radius 6378136.3\nmax_degree 2\nend_of_head\n",
                  "3: ICGEM header lacks earth_gravity_constant"},
        ErrorCase{"NoMaxDegree", "earth_gravity_constant 3.986e14\nradius 6378136.3\nend_of_head\n",
                  "3: ICGEM header lacks max_degree"},
        ErrorCase{"BadRadius", "earth_gravity_constant 3.986e14\nradius 6378km\n",
                  "2: radius '6378km' is not a positive number"},
        ErrorCase{"BadNorm", head("norm geodesy\n"),
                  "8: norm geodesy: fully_normalized or unnormalized expected"},
        ErrorCase{"BadFormat", head("format icgem3.0\n"),
                  "8: format icgem3.0: icgem1.0 or icgem2.0 expected"},
        ErrorCase{"NotGravity", "product_type ocean_tide\n",
                  "1: product_type ocean_tide: only gravity_field and topography can be read"},
        ErrorCase{"BadRecord", head("") + "gfc 2 0 -4.8e-4 0\ngfc 2 1 1.0e-9\n",
                  "10: expected: gfc n m C S ..."},
        ErrorCase{"UnknownKey", head("") + "\ncoef 2 0 1 0\n",
                  "10: unknown record 'coef' (gfc, gfct, trnd, dot, acos or asin expected)"},
        ErrorCase{"AboveMaxDegree", head("") + "gfc 5 0 1e-7 0\n",
                  "9: degree 5 order 0 outside 0 <= m <= n <= max_degree 4"},
        ErrorCase{"BadEpoch", head("") + "gfct 2 0 -4.8e-4 0 2005-01-01\n",
                  "9: epoch '2005-01-01' is not yyyymmdd[.hhmm]"},
        ErrorCase{"NoPeriod", head("format icgem2.0\n") + "acos 2 0 1e-11 0 20050101 20100101\n",
                  "10: acos record needs 3 more field(s): t0 t1 period"}),
    [](const auto& info) { return std::string(info.param.name); });

// Closed forms of the icgem1.0 time-variable model: C(t) = C0 + Ct dt + Cc cos(2 pi dt / P)
// + Cs sin(2 pi dt / P), dt in Julian years from the gfct epoch.
TEST(IcgemTimeVariable, Version1AtAnEpoch) {
  TempDir dir;
  const std::string text = head("format icgem1.0\n") +
                           "gfct 2 0 -4.84e-04 0 20050101.0000\n"
                           "trnd 2 0 1.0e-11 0\n"
                           "acos 2 0 2.0e-11 0 1.0\n"
                           "asin 2 0 3.0e-11 0 1.0\n"
                           "acos 2 0 4.0e-11 0 0.5\n"
                           "gfct 3 1 2.0e-06 3.0e-07 20050101\n"
                           "dot 3 1 1.0e-12 -1.0e-12\n"
                           "gfc 4 4 1.0e-07 2.0e-07\n";
  // 2005-01-01 to 2010-01-01: 1826 days (2008 is a leap year).
  const double dt = 1826.0 / 365.25;
  const double w = 2.0 * std::numbers::pi * dt;
  const LoadedModel m = read(dir, text, modified_julian_date(2010, 1, 1));
  EXPECT_EQ(m.time_variable_records, 5);
  EXPECT_NEAR(
      C(m, 2, 0),
      -4.84e-4 + 1e-11 * dt + 2e-11 * std::cos(w) + 3e-11 * std::sin(w) + 4e-11 * std::cos(2.0 * w),
      1e-19);
  EXPECT_NEAR(C(m, 3, 1), 2e-6 + 1e-12 * dt, 1e-20);
  EXPECT_NEAR(S(m, 3, 1), 3e-7 - 1e-12 * dt, 1e-20);
  EXPECT_EQ(C(m, 4, 4), 1e-7);
  ASSERT_EQ(m.notes.size(), 1u);
  EXPECT_EQ(m.notes[0], "time-variable terms evaluated at 2010-01-01 (5 records)");

  // Without an epoch: the static gfct values, and a note saying so.
  const LoadedModel s = read(dir, text);
  EXPECT_EQ(C(s, 2, 0), -4.84e-4);
  EXPECT_EQ(C(s, 3, 1), 2e-6);
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_NE(s.notes[0].find("5 time-variable records (trnd, acos, asin) not evaluated"),
            std::string::npos);
}

TEST(IcgemTimeVariable, Version1TermWithoutGfctIsAnError) {
  TempDir dir;
  const std::string error = read_error(dir, head("") + "gfc 2 0 -4.84e-4 0\ntrnd 2 0 1e-11 0\n",
                                       modified_julian_date(2010, 1, 1));
  EXPECT_NE(error.find("m.gfc:10: time-variable record of degree 2 order 0"), std::string::npos)
      << error;
}

// icgem2.0: the records of the interval holding the epoch, dt from that interval's start.
TEST(IcgemTimeVariable, Version2TakesTheIntervalOfTheEpoch) {
  TempDir dir;
  const std::string text = head("format icgem2.0\n") +
                           "gfct 2 0 -4.84e-04 0 20000101.0000 20100101.0000\n"
                           "trnd 2 0 1.0e-11 0 20000101.0000 20100101.0000\n"
                           "gfct 2 0 -4.85e-04 0 20100101.0000 20200101.0000\n"
                           "trnd 2 0 2.0e-11 0 20100101.0000 20200101.0000\n"
                           "asin 2 0 5.0e-12 0 20100101.0000 20200101.0000 1.0\n"
                           "gfc 3 0 9.5e-07 0\n";
  // 2010-01-01 to 2015-07-02: 5 * 365 + 1 (2012) + 182 days (January to June 2015, 181,
  // and one more).
  const double dt = (5 * 365 + 1 + 182) / 365.25;
  const LoadedModel m = read(dir, text, modified_julian_date(2015, 7, 2));
  EXPECT_NEAR(C(m, 2, 0), -4.85e-4 + 2e-11 * dt + 5e-12 * std::sin(2.0 * std::numbers::pi * dt),
              1e-19);
  EXPECT_EQ(C(m, 3, 0), 9.5e-7);

  const LoadedModel first = read(dir, text);  // no epoch: the first interval's value
  EXPECT_EQ(C(first, 2, 0), -4.84e-4);
  EXPECT_EQ(first.notes.size(), 1u);

  const std::string error = read_error(dir, text, modified_julian_date(2021, 1, 1));
  EXPECT_NE(error.find("m.gfc:10: epoch 2021-01-01 lies in no validity interval"),
            std::string::npos)
      << error;
}

// Unnormalized to fully normalized: C = Cu sqrt((n+m)! / ((2 - delta) (2n+1) (n-m)!))
// (Heiskanen & Moritz 1967, 1-73): C(2,0) = Cu / sqrt(5), C(2,2) = Cu sqrt(24 / 10).
TEST(IcgemNorm, UnnormalizedCoefficientsAreConverted) {
  TempDir dir;
  const LoadedModel m = read(dir, head("norm unnormalized\n") +
                                      "gfc 0 0 1.0 0\ngfc 2 0 -1.08262668e-3 0\n"
                                      "gfc 2 2 1.57e-6 -9.0e-7\n");
  EXPECT_EQ(m.norm, "unnormalized");
  EXPECT_EQ(m.C00, 1.0);
  EXPECT_NEAR(C(m, 2, 0), -1.08262668e-3 / std::sqrt(5.0), 1e-18);
  EXPECT_NEAR(C(m, 2, 2), 1.57e-6 * std::sqrt(2.4), 1e-20);
  EXPECT_NEAR(S(m, 2, 2), -9.0e-7 * std::sqrt(2.4), 1e-20);
}

TEST(IcgemDegreeLimit, KeepsOnlyTheDegreesAsked) {
  TempDir dir;
  ModelReadOptions o;
  o.degree_limit = 3;
  const LoadedModel m =
      read_model(dir.write("m.gfc", testing::gfc_text(testing::synthetic_earth_model(8),
                                                      "3.986004415e14", "6378136.3", 8)),
                 o);
  EXPECT_EQ(m.max_degree, 8);
  EXPECT_EQ(m.kept_degree, 3);
  EXPECT_EQ(m.C.size(), cnm_index(3, 3) + 1);
  EXPECT_EQ(m.coefficient_count, 9 * 10 / 2 - 3);  // every record is counted
}

}  // namespace
}  // namespace quendrill
