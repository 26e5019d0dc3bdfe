#include "formats/FreeFormatRecord.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// ---------------------------------------------------------------- number grammar

struct TokenCase {
  const char* token;
  double value;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << '"' << c.token << '"'; }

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
void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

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

}  // namespace
}  // namespace quendrill
