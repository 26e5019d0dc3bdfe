#include "PickRecord.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// ---------------------------------------------------------------- number grammar

struct TokenCase {
  const char* token;
  double value;
};

class TokenValue : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenValue, ReadsFreeFormatRealsAndGivesMinusOneOtherwise) {
  const TokenCase c = GetParam();
  const double v = token_value(c.token);
  EXPECT_EQ(v, c.value) << "token '" << c.token << "'";
  EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << "token '" << c.token << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, TokenValue,
    ::testing::Values(
        // numbers: sign, digits, decimal point, exponents E/D in either case
        TokenCase{"12", 12.0}, TokenCase{"-2", -2.0}, TokenCase{"+3.", 3.0}, TokenCase{".5", 0.5},
        TokenCase{"-.25", -0.25}, TokenCase{"1.5", 1.5}, TokenCase{"1e3", 1000.0},
        TokenCase{"1E+3", 1000.0}, TokenCase{"2.5e-1", 0.25}, TokenCase{"-4.84D-04", -0.000484},
        TokenCase{"1d3", 1000.0}, TokenCase{"4.0d1", 40.0}, TokenCase{"1.18D+02", 118.0},
        TokenCase{"0.0E0", 0.0}, TokenCase{"-0", -0.0}, TokenCase{"1.e2", 100.0},
        TokenCase{"3.986004415", 3.986004415},
        // too small for a double: zero of its sign; too large: unreadable
        TokenCase{"1e-999", 0.0}, TokenCase{"-1e-999", -0.0}, TokenCase{"1e999", -1.0},
        // everything else reads as -1
        TokenCase{"P001", -1.0}, TokenCase{"39.91N", -1.0}, TokenCase{"h43", -1.0},
        TokenCase{"1e", -1.0}, TokenCase{"e5", -1.0}, TokenCase{".", -1.0}, TokenCase{"+", -1.0},
        TokenCase{"1.2.3", -1.0}, TokenCase{"1+5", -1.0}, TokenCase{"--1", -1.0},
        TokenCase{"3*1.5", -1.0}, TokenCase{"1/2", -1.0}, TokenCase{"NaN", -1.0},
        TokenCase{"Infinity", -1.0}, TokenCase{"inf", -1.0}, TokenCase{"0x10", -1.0},
        TokenCase{"1e5x", -1.0}, TokenCase{"1q5", -1.0}));

TEST(IntegerToken, AcceptsOnlySignedDigits) {
  for (const char* yes : {"0", "7", "-12", "+3", "0042"}) EXPECT_TRUE(is_integer_token(yes)) << yes;
  for (const char* no : {"", "+", "1.0", "1e3", "abc", "12a", " 1"})
    EXPECT_FALSE(is_integer_token(no)) << no;
}

// ---------------------------------------------------------------- tokenizer

struct LineCase {
  std::string line;
  int KLN;
  std::vector<double> values;
};

class PickRecordLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PickRecordLine, SplitsAtRunsOfSeparators) {
  const LineCase& c = GetParam();
  RecordValues REC;
  REC.fill(99.0);
  int KLN = -5;
  int SN = -5;
  PICKRECORD(c.line, KLN, REC, SN);
  EXPECT_EQ(KLN, c.KLN);
  ASSERT_EQ(SN, static_cast<int>(c.values.size()));
  for (int i = 1; i <= SN; ++i) EXPECT_EQ(REC[i], c.values[i - 1]) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PickRecordLine,
    ::testing::Values(LineCase{"12", 2, {12}},
                      LineCase{
                          "  1 2,3\t4 ", 7, {1, 2, 3, 4}},  // KLN counts from the first non-blank
                      LineCase{"2 0 -4.84D-04 0", 15, {2, 0, -0.000484, 0}},
                      LineCase{"P001 116 39.9 50", 16, {-1, 116, 39.9, 50}},
                      LineCase{"1,2,", 4, {1, 2}},   // a trailing separator adds no value
                      LineCase{"1,,2", 4, {1, 2}},   // runs of separators count as one
                      LineCase{"1 , 2", 5, {1, 2}},  //
                      LineCase{"\t1 2", 4, {1, 2}},  // a leading tab is a separator, not a value
                      LineCase{"1\v2\v3", 5, {1, 2, 3}},  // vertical tab separates
                      LineCase{"1 2\t", 4, {1, 2}},  // a trailing tab is significant but separates
                      LineCase{"S5 120,,40,,0,", 14, {-1, 120, 40, 0}},
                      LineCase{"a b", 3, {-1, -1}}));

TEST(PickRecord, LinesWithoutTwoSignificantCharactersGiveNoValuesAndClearREC) {
  for (const std::string line : {"", "   ", "5", "   5   "}) {
    RecordValues REC;
    REC.fill(7.0);
    int KLN = -1;
    int SN = -1;
    PICKRECORD(line, KLN, REC, SN);
    EXPECT_EQ(SN, 0) << "'" << line << "'";
    EXPECT_LE(KLN, 1);
    for (int i = 1; i <= rec_values; ++i) ASSERT_EQ(REC[i], 0.0) << "REC(" << i << ")";
  }
}

TEST(PickRecord, ReadsOnlyTheFirst800Characters) {
  std::string line(796, ' ');
  line += "1 23456";  // the token starting at 798 is cut to "23"
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  PICKRECORD(line, KLN, REC, SN);
  ASSERT_EQ(SN, 2);
  EXPECT_EQ(REC[1], 1);
  EXPECT_EQ(REC[2], 23);
}

TEST(PickRecLong, Reads80000CharactersAndKeepsAtMost8000Values) {
  // A long line of 9000 one-digit tokens: the value array holds 8000 of them, and the
  // rest of the line must neither overflow it nor be counted.
  std::string line;
  for (int i = 0; i < 9000; ++i) line += (i % 2 ? "7 " : "3 ");
  auto REC = std::make_unique<LongRecordValues>();
  int KLN = 0;
  int SN = 0;
  PICKRECLONG(line, KLN, *REC, SN);
  EXPECT_EQ(KLN, 17999);
  EXPECT_EQ(SN, rec_long_values);
  EXPECT_EQ((*REC)[1], 3);
  EXPECT_EQ((*REC)[8000], 7);

  const std::string wide = std::string(79990, ' ') + "12 345 6789";  // cut at 80000
  PICKRECLONG(wide, KLN, *REC, SN);
  ASSERT_EQ(SN, 3);
  EXPECT_EQ((*REC)[3], 678);
}

// ---------------------------------------------------------------- model file recognition

struct ModelFileCase {
  const char* name;
  std::string content;
  int KND;
};

std::string repeat(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

const std::string good_header = "3.986004415 6378136.3\n";

class ModelRecognition : public ::testing::TestWithParam<ModelFileCase> {};

TEST_P(ModelRecognition, CountsFaults) {
  const ModelFileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("model.txt", c.content);
  int KND = -1;
  ISMDCSFILE(path, KND);
  EXPECT_EQ(KND, c.KND);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModelRecognition,
    ::testing::Values(
        ModelFileCase{"Accepted", good_header + "2 0 -4.84D-04 0\n2 1 1e-10 2e-9\n", 0},
        ModelFileCase{"HeaderOnly", good_header, 0}, ModelFileCase{"Empty", "", 1},
        ModelFileCase{"GmInSiUnits", "3.986004415E+14 6378136.3\n2 0 0 0\n", 1},
        ModelFileCase{"NameFirst", "EGM96 3.986004415 6378136.3\n", 2},
        ModelFileCase{"BothOutOfRange", "1 1\n", 2},
        ModelFileCase{"HeaderBounds", "3.98 6378140\n", 0},
        ModelFileCase{"HeaderAboveBounds", "3.9900001 6378140.001\n", 2},
        ModelFileCase{"HeaderWithOneValue", "3.986\n", 1},
        ModelFileCase{"EmptyHeader", "\n2 0 0 0\n", 2},
        ModelFileCase{"CoefficientAtOne", good_header + "2 0 1.0 -1.0\n", 0},
        ModelFileCase{"CoefficientAboveOne", good_header + "2 0 1.0000001 0\n", 1},
        ModelFileCase{"SBelowMinusOne", good_header + "2 1 0 -1.0000001\n", 1},
        ModelFileCase{"DegreeZero", good_header + "2 0 0 0\n0 0 1 0\n", 1},
        ModelFileCase{"DegreeHalf", good_header + "0.5 0 0 0\n", 0},
        ModelFileCase{"DegreeBelowHalf", good_header + "0.49 0 0 0\n", 1},
        ModelFileCase{"OrderMinusHalf", good_header + "2 -0.5 0 0\n", 0},
        ModelFileCase{"OrderBelowMinusHalf", good_header + "2 -0.51 0 0\n", 1},
        ModelFileCase{"OneValueRecord", good_header + "2 0 0 0\n15\n", 1},
        ModelFileCase{"SingleCharacterLineIsEmpty", good_header + "5\n2 0 0 0\n", 0},
        // a two-value record is tested on its two values only: the third value of the
        // header must not leak into it
        ModelFileCase{"TwoValuesAfterWideHeader", "3.986 6378136.3 5.0 5.0\n2 0\n", 0},
        ModelFileCase{"ThreeValuesTestsC", good_header + "2 0 1.5\n", 1},
        // the sample ends after 1000 lines after the header, empty lines included
        ModelFileCase{"DegreeZeroAtLine1001", good_header + repeat("2 0 0 0\n", 999) + "0 0 1 0\n",
                      1},
        ModelFileCase{"DegreeZeroAtLine1002", good_header + repeat("2 0 0 0\n", 1000) + "0 0 1 0\n",
                      0},
        ModelFileCase{"EmptyLinesCount", good_header + repeat("\n", 1000) + "0 0 1 0\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRecognitionFiles, MissingFileOrDirectoryIsRejected) {
  TempDir dir;
  int KND = -1;
  ISMDCSFILE(dir.file("no-such-model.txt"), KND);
  EXPECT_EQ(KND, 1);
  ISMDCSFILE(dir.path().string(), KND);
  EXPECT_EQ(KND, 1);
}

// ---------------------------------------------------------------- point file recognition

struct PointFileCase {
  const char* name;
  std::string content;
  int KND;
};

class PointRecognition : public ::testing::TestWithParam<PointFileCase> {};

TEST_P(PointRecognition, AcceptsOrRejects) {
  const PointFileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("points.txt", c.content);
  int KND = -1;
  ISPNTFILE(path, 1, KND);
  EXPECT_EQ(KND, c.KND);
}

const std::string ph = "name lon lat h\n";

INSTANTIATE_TEST_SUITE_P(
    Files, PointRecognition,
    ::testing::Values(
        PointFileCase{"HeaderOnly", ph, 0}, PointFileCase{"Empty", "", 1},
        PointFileCase{"Accepted", ph + "P1 116 40 0\nP2 -70.5 -33.4 520\n", 0},
        PointFileCase{"ThreeValues", ph + "P1 116 40\n", 0},
        PointFileCase{"TwoValues", ph + "P1 116\n", 1},
        PointFileCase{"BlankLinesPassedOver", ph + "\n   \nP1 116 40 0\n\n", 0},
        // single-precision bounds, strict comparisons
        PointFileCase{"LongitudeMinus180_1", ph + "P -180.1 0 0\n", 0},
        PointFileCase{"Longitude360_1", ph + "P 360.1 0 0\n", 0},
        PointFileCase{"LongitudeAtFloatBound", ph + "P 360.100006103515625 0 0\n", 0},
        PointFileCase{"LongitudeAboveFloatBound", ph + "P 360.10001 0 0\n", 1},
        PointFileCase{"LongitudeBelowFloatBound", ph + "P -180.10001 0 0\n", 1},
        PointFileCase{"Latitude90", ph + "P 0 90 0\n", 0},
        PointFileCase{"Latitude90_1", ph + "P 0 90.1 0\n", 1},
        PointFileCase{"LatitudeMinus90_1", ph + "P 0 -90.1 0\n", 1},
        PointFileCase{"LatitudeBelowFloatBound", ph + "P 0 90.0999984 0\n", 0},
        PointFileCase{"NameAndHeightUntested", ph + "1e999 10 10 h\n", 0},
        // 1001 passing records end the sample; a bad one among them rejects
        PointFileCase{"BadAfter1001", ph + repeat("P 10 10 0\n", 1001) + "P 10 100 0\n", 0},
        PointFileCase{"BadAt1001", ph + repeat("P 10 10 0\n", 1000) + "P 10 100 0\n", 1},
        PointFileCase{"BlankLinesNotCounted", ph + repeat("P 10 10 0\n\n", 1000) + "P 10 100 0\n",
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointRecognitionFiles, HeaderCountLongerThanFileIsRejected) {
  TempDir dir;
  const std::string path = dir.write("points.txt", "only one line\n");
  int KND = -1;
  ISPNTFILE(path, 2, KND);
  EXPECT_EQ(KND, 1);
  ISPNTFILE(path, 1, KND);
  EXPECT_EQ(KND, 0);
  ISPNTFILE(dir.file("missing.txt"), 1, KND);
  EXPECT_EQ(KND, 1);
}

}  // namespace
}  // namespace quendrill
