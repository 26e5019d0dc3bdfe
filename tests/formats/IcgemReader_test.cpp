// The ICGEM reader: header keywords, records, sigmas, time-variable terms (icgem1.0 and
// icgem2.0 as GFZ writes it) and unnormalized coefficients of any degree.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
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

// Most tests here give a few pairs only: their gaps are allowed (completeness is tested in
// ModelReader_test).
LoadedModel read(const TempDir& dir, const std::string& text, std::optional<double> epoch = {}) {
  ModelReadOptions o;
  o.epoch_mjd = epoch;
  o.allow_gaps = true;
  return read_model(dir.write("m.gfc", text), o);
}

// The message of the InputError that reading `text` throws.
std::string read_error(const TempDir& dir, const std::string& text,
                       std::optional<double> epoch = {}) {
  try {
    read(dir, text, epoch);
  } catch (const InputError& e) {
    return e.what();
  }
  return "(accepted)";
}

bool has_note(const LoadedModel& m, const std::string& text) {
  for (const std::string& n : m.notes) {
    if (n.find(text) != std::string::npos) return true;
  }
  return false;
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
  EXPECT_EQ(m.max_degree, 2);  // the records end there
  EXPECT_EQ(m.kept_degree, 2);
  EXPECT_EQ(m.coefficient_count, 1);
  EXPECT_EQ(C(m, 2, 0), -4.8e-4);
  EXPECT_TRUE(m.sigma_C.empty());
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
        ErrorCase{"MaxDegreeBeyond", "max_degree 99999999999\n",
                  "1: max_degree '99999999999' is not a degree 0 ... 50000"},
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
        ErrorCase{"BadTime", head("") + "gfct 2 0 -4.8e-4 0 20050101.2461\n",
                  "9: epoch '20050101.2461' is not yyyymmdd[.hhmm]"},
        ErrorCase{"NoPeriod", head("format icgem2.0\n") + "acos 2 0 1e-11 0 20050101 20100101\n",
                  "10: acos record needs 3 more field(s): t0 t1 period"},
        ErrorCase{"TwiceGfct",
                  head("") + "gfct 2 0 -4.8e-4 0 20050101\ngfct 2 0 -4.8e-4 0 20060101\n",
                  "10: degree 2 order 0 given twice: on lines 9 and 10"},
        ErrorCase{"GfcAndGfct", head("") + "gfc 2 0 -4.8e-4 0\ngfct 2 0 -4.8e-4 0 20050101\n",
                  "10: degree 2 order 0 given twice: on lines 9 and 10"}),
    [](const auto& info) { return std::string(info.param.name); });

// errors formal, calibrated: two sigma fields; calibrated_and_formal: four, the calibrated
// first. The sigmas go with their coefficients.
TEST(IcgemSigmas, StoredAtTheirPairs) {
  TempDir dir;
  const LoadedModel formal =
      read_model(dir.write("f.gfc", testing::gfc_text(testing::synthetic_earth_model(6),
                                                      "3.986004415e14", "6378136.3", 6)),
                 {});
  EXPECT_EQ(formal.sigma_kind, "formal");
  ASSERT_EQ(formal.sigma_C.size(), formal.C.size());
  for (int n = 2; n <= 6; ++n) {
    for (int m = 0; m <= n; ++m) {
      EXPECT_EQ(formal.sigma_C[cnm_index(n, m)], 1e-12);
      EXPECT_EQ(formal.sigma_S[cnm_index(n, m)], 1e-12);
    }
  }
  const LoadedModel both = read(dir, head("errors calibrated_and_formal\n") +
                                         "gfc 2 0 -4.8e-4 0 3e-11 0 1e-11 0\n"
                                         "gfc 2 1 1e-10 2e-9 4e-11 5e-11 1e-11 2e-11\n");
  EXPECT_EQ(both.sigma_kind, "calibrated");
  EXPECT_EQ(both.sigma_C[cnm_index(2, 0)], 3e-11);
  EXPECT_EQ(both.sigma_S[cnm_index(2, 1)], 5e-11);
  EXPECT_EQ(read_error(dir, head("errors calibrated_and_formal\n") + "gfc 2 0 -4.8e-4 0 3e-11 0\n"),
            dir.file("m.gfc") +
                ":10: gfc record without its 4 sigma fields (errors calibrated_and_formal)");
}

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
  EXPECT_TRUE(has_note(m, "time-variable terms evaluated at 2010-01-01 (5 records)"));
  EXPECT_EQ(m.epoch_mjd, modified_julian_date(2010, 1, 1));
  EXPECT_EQ(m.reference_epochs_mjd, std::vector<double>{*modified_julian_date(2005, 1, 1)});

  // Without an epoch: the values of the reference epoch, and a note naming it.
  const LoadedModel s = read(dir, text);
  EXPECT_EQ(C(s, 2, 0), -4.84e-4);
  EXPECT_EQ(C(s, 3, 1), 2e-6);
  EXPECT_FALSE(s.epoch_mjd);
  EXPECT_TRUE(has_note(s,
                       "5 time-variable records (trnd, acos, asin) not evaluated: the "
                       "coefficients are those of the reference epoch 2005-01-01; give --epoch "
                       "YYYY-MM-DD to evaluate them"));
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
  ASSERT_EQ(m.validity_intervals.size(), 2u);
  EXPECT_EQ(m.validity_intervals[1],
            (EpochInterval{*modified_julian_date(2010, 1, 1), *modified_julian_date(2020, 1, 1)}));

  const std::string error = read_error(dir, text, modified_julian_date(2021, 1, 1));
  EXPECT_NE(error.find("m.gfc:10: epoch 2021-01-01 lies in no validity interval"),
            std::string::npos)
      << error;
}

// Without --epoch an icgem2.0 model with time-variable records has no epoch to stand for:
// refused, with its intervals (it used to take the first interval, 1950-1985, as static).
TEST(IcgemTimeVariable, Version2WithoutAnEpochIsRefusedWithItsIntervals) {
  TempDir dir;
  const std::string text = head("format icgem2.0\n") +
                           "gfct 2 0 -4.84e-04 0 19500101.0000 20100101.0000\n"
                           "gfct 2 0 -4.85e-04 0 20100101.0000 20200101.0000\n"
                           "gfc 3 0 9.5e-07 0\n";
  EXPECT_EQ(read_error(dir, text),
            dir.file("m.gfc") +
                ": a time-variable icgem2.0 model has no reference epoch: give --epoch "
                "YYYY-MM-DD (its records are valid 1950-01-01 to 2010-01-01, 2010-01-01 to "
                "2020-01-01)");
  // A static icgem2.0 model needs no epoch.
  EXPECT_EQ(C(read(dir, head("format icgem2.0\n") + "gfc 3 0 9.5e-07 0\n"), 3, 0), 9.5e-7);
}

// The header and epochs as GFZ writes EIGEN-6S4v2: t0[yyyymmdd.xxxx] in the key line, the
// time of day as hours and minutes, 20041226.0060 for 01:00 (the Sumatra-Andaman
// earthquake, 2004-12-26 00:58 UTC), further text after the errors keyword.
TEST(IcgemTimeVariable, EpochsAsGfzWritesThem) {
  TempDir dir;
  const std::string text =
      "begin_of_head =====================================\n"
      "format                     icgem2.0\n"
      "product_type               gravity_field\n"
      "modelname                  EIGEN-6S4v2\n"
      "earth_gravity_constant     0.3986004415E+15\n"
      "radius                     0.6378136460E+07\n"
      "max_degree                 2\n"
      "errors                     calibrated (sigma calibration factor =  2.00)\n"
      "norm                       fully_normalized\n"
      "tide_system                tide_free\n"
      "\n"
      "key    L    M         C                  S           sigma C    sigma S   "
      "t0[yyyymmdd.xxxx]  t1[yyyymmdd.xxxx] period[y]\n"
      "\n"
      "end_of_head ======================================================================\n"
      "gfc    0    0  1.00000000000E+00  0.00000000000E+00 0.0000E+00 0.0000E+00\n"
      "gfct   2    0 -4.84165143790E-04  0.00000000000E+00 1.0620E-13 0.0000E+00 19500101.0000 "
      "20020815.0817\n"
      "trnd   2    0  1.17000000000E-11  0.00000000000E+00 1.0000E-13 0.0000E+00 19500101.0000 "
      "20020815.0817\n"
      "gfct   2    0 -4.84165170000E-04  0.00000000000E+00 1.0620E-13 0.0000E+00 20020815.0817 "
      "20041226.0060\n"
      "acos   2    0  1.20000000000E-11  0.00000000000E+00 3.5640E-14 0.0000E+00 20020815.0817 "
      "20041226.0060 1.0\n"
      "gfct   2    0 -4.84165200000E-04  0.00000000000E+00 1.0620E-13 0.0000E+00 20041226.0060 "
      "20500101.0000\n"
      "gfc    2    1 -2.06615509074E-10  1.38441389137E-09 1.5000E-13 1.5000E-13\n"
      "gfc    2    2  2.43938357328E-06 -1.40027370385E-06 1.5000E-13 1.5000E-13\n";
  const double sumatra = *modified_julian_date(2004, 12, 26) + 1.0 / 24.0;
  const LoadedModel m = read(dir, text, modified_julian_date(2004, 12, 27));
  EXPECT_EQ(m.format_name, "icgem2.0");
  EXPECT_EQ(m.model_name, "EIGEN-6S4v2");
  EXPECT_EQ(m.sigma_kind, "calibrated");
  EXPECT_EQ(C(m, 2, 0), -4.84165200000E-04);  // the interval after the earthquake
  EXPECT_EQ(m.sigma_C[cnm_index(2, 1)], 1.5e-13);
  ASSERT_EQ(m.validity_intervals.size(), 3u);
  EXPECT_EQ(m.validity_intervals[1].begin_mjd,
            *modified_julian_date(2002, 8, 15) + 8.0 / 24.0 + 17.0 / 1440.0);
  EXPECT_EQ(m.validity_intervals[1].end_mjd, sumatra);
  EXPECT_EQ(epoch_text(m.validity_intervals[2].begin_mjd), "2004-12-26 01:00");
  // The day of the earthquake itself, at midnight, lies before it.
  const LoadedModel before = read(dir, text, modified_julian_date(2004, 12, 26));
  const double dt =
      (*modified_julian_date(2004, 12, 26) - m.validity_intervals[1].begin_mjd) / 365.25;
  EXPECT_NEAR(C(before, 2, 0), -4.84165170000E-04 + 1.2e-11 * std::cos(2.0 * std::numbers::pi * dt),
              1e-22);
}

TEST(IcgemTimeVariable, OverlappingIntervalsAreAnError) {
  TempDir dir;
  EXPECT_EQ(
      read_error(dir,
                 head("format icgem2.0\n") + "gfct 2 0 -4.84e-04 0 20000101 20100101\n"
                                             "gfct 2 0 -4.85e-04 0 20050101 20200101\n",
                 modified_julian_date(2007, 1, 1)),
      dir.file("m.gfc") + ":11: degree 2 order 0: two gfct intervals hold the epoch 2007-01-01");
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
  EXPECT_TRUE(has_note(m, "unnormalized coefficients converted to fully normalized ones"));
}

// The unnormalized coefficients of a normalized model, written by MPFR (unbounded
// exponents: those of degree 2190 reach 1e-6900), are read back to the normalized ones:
// a complete degree-200 model (once every element was NaN from degree 151 on), and at
// degree 2190 all orders of a few degrees, with their gaps allowed.
class UnnormalizedModel : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(UnnormalizedModel, ReadsBackTheNormalizedCoefficients) {
  const std::vector<int>& degrees = GetParam();  // {N}: complete to N; else these degrees
  const int N = degrees.back();
  const bool complete = degrees.size() == 1;
  std::vector<testing::Coefficient> field;
  for (const testing::Coefficient& c : testing::synthetic_earth_model(N)) {
    if (complete || std::find(degrees.begin(), degrees.end(), c.n) != degrees.end()) {
      field.push_back(c);
    }
  }
  // f(n,m)^2 = (n+m)! / ((2 - delta) (2n+1) (n-m)!) by its ratios from m = 0.
  mpfr_t f2, f, x;
  mpfr_inits2(128, f2, f, x, static_cast<mpfr_ptr>(nullptr));
  std::string normalized = head("", N);
  std::string unnormalized = head("norm unnormalized\n", N);
  char buf[160];
  for (const testing::Coefficient& c : field) {
    mpfr_set_ui(f2, 1, MPFR_RNDN);
    mpfr_div_ui(f2, f2, 2 * static_cast<unsigned>(c.n) + 1, MPFR_RNDN);
    for (int k = 1; k <= c.m; ++k) {
      if (k == 1) {
        mpfr_mul_ui(f2, f2, static_cast<unsigned long>(c.n) * (c.n + 1), MPFR_RNDN);
        mpfr_div_ui(f2, f2, 2, MPFR_RNDN);
      } else {
        mpfr_mul_ui(f2, f2, static_cast<unsigned long>(c.n + k) * (c.n - k + 1), MPFR_RNDN);
      }
    }
    mpfr_sqrt(f, f2, MPFR_RNDN);
    std::snprintf(buf, sizeof buf, "gfc %d %d %.17e %.17e\n", c.n, c.m, c.C, c.S);
    normalized += buf;
    std::string line = "gfc " + std::to_string(c.n) + " " + std::to_string(c.m);
    for (double v : {c.C, c.S}) {
      mpfr_set_d(x, v, MPFR_RNDN);
      mpfr_div(x, x, f, MPFR_RNDN);
      mpfr_snprintf(buf, sizeof buf, " %.17Re", x);
      line += buf;
    }
    unnormalized += line + "\n";
  }
  mpfr_clears(f2, f, x, static_cast<mpfr_ptr>(nullptr));
  TempDir dir;
  ModelReadOptions o;
  o.allow_gaps = !complete;
  const LoadedModel a = read_model(dir.write("n.gfc", normalized), o);
  const LoadedModel b = read_model(dir.write("u.gfc", unnormalized), o);
  ASSERT_EQ(b.kept_degree, N);
  for (const testing::Coefficient& c : field) {
    const std::size_t k = cnm_index(c.n, c.m);
    // The conversion rounds a few times in long double and once the factor to a double:
    // within 4 units in the last place.
    const double eps = std::numeric_limits<double>::epsilon();
    ASSERT_NEAR(b.C[k], a.C[k], 4 * eps * std::fabs(a.C[k])) << c.n << " " << c.m;
    ASSERT_NEAR(b.S[k], a.S[k], 4 * eps * std::fabs(a.S[k])) << c.n << " " << c.m;
    ASSERT_TRUE(std::isfinite(b.C[k]));
  }
}

INSTANTIATE_TEST_SUITE_P(Degrees, UnnormalizedModel,
                         ::testing::Values(std::vector<int>{200},
                                           std::vector<int>{2, 151, 1000, 2189, 2190}));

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
  EXPECT_EQ(m.sigma_C.size(), cnm_index(3, 3) + 1);
  EXPECT_EQ(m.coefficient_count, 9 * 10 / 2 - 3);  // every record is counted
}

}  // namespace
}  // namespace quendrill
