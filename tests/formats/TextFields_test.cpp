#include "formats/TextFields.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quendrill {
namespace {

TEST(SplitFields, SeparatorsOfTheRecordTokenizer) {
  std::vector<std::string_view> f;
  split_fields("  gfc\t2,,0  -4.8D-04\v0 ", f);
  EXPECT_EQ(f, (std::vector<std::string_view>{"gfc", "2", "0", "-4.8D-04", "0"}));
  split_fields("   ", f);
  EXPECT_TRUE(f.empty());
}

struct RealCase {
  const char* field;
  std::optional<double> value;  // nullopt: not a number
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.field; }

class ParseReal : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseReal, AcceptsFreeFormatNumbersOnly) {
  double v = 0.0;
  const bool ok = parse_real(GetParam().field, v);
  ASSERT_EQ(ok, GetParam().value.has_value()) << GetParam().field;
  if (ok) {
    EXPECT_EQ(v, *GetParam().value);
  }
}

// A literal -1 must not be confused with the tokenizer's -1 for a non-number.
INSTANTIATE_TEST_SUITE_P(
    Fields, ParseReal,
    ::testing::Values(RealCase{"-1", -1.0}, RealCase{"-1.0E0", -1.0}, RealCase{"-1d0", -1.0},
                      RealCase{"1.5D-3", 1.5e-3}, RealCase{"+2", 2.0}, RealCase{".5", 0.5},
                      RealCase{"-x", std::nullopt}, RealCase{"x", std::nullopt},
                      RealCase{"-+1", std::nullopt}, RealCase{"--1", std::nullopt},
                      RealCase{"nan", std::nullopt}, RealCase{"1e999", std::nullopt},
                      RealCase{"1,5", std::nullopt}));

TEST(ParseInt, IntegersThatFitAnInt) {
  int v = 0;
  EXPECT_TRUE(parse_int("+360", v));
  EXPECT_EQ(v, 360);
  EXPECT_TRUE(parse_int("-2", v));
  EXPECT_EQ(v, -2);
  EXPECT_FALSE(parse_int("2.0", v));
  EXPECT_FALSE(parse_int("99999999999", v));
  EXPECT_FALSE(parse_int("", v));
}

struct CommaCase {
  const char* name;
  std::string line;    // a record "n m C S" and what follows it
  std::string number;  // the number named as split by a decimal comma, "" for none
};
void PrintTo(const CommaCase& c, std::ostream* os) { *os << c.name; }

class DecimalComma : public ::testing::TestWithParam<CommaCase> {};

// The values C and S are read from the third field to the end of the fourth.
TEST_P(DecimalComma, OnlyANumberSplitInARecordWithAFieldTooMany) {
  const CommaCase& c = GetParam();
  std::vector<std::string_view> f;
  split_fields(c.line, f);
  const std::size_t from = static_cast<std::size_t>(f[2].data() - c.line.data());
  const std::size_t read = static_cast<std::size_t>(f[3].data() + f[3].size() - c.line.data());
  const std::string error = decimal_comma_error(c.line, from, read, "n m C S");
  EXPECT_EQ(error.empty(), c.number.empty()) << error;
  if (!c.number.empty()) {
    EXPECT_EQ(error.rfind("'" + c.number + "' has a decimal comma", 0), 0u) << error;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, DecimalComma, ::testing::Values(
    CommaCase{"InC",                "5 3 1,5e-6 2.0e-7",      "1,5e-6"},
    CommaCase{"InS",                "5 3 1.5e-6 2,0e-7",      "2,0e-7"},
    CommaCase{"FieldsAsMany",       "5 3 1,5e-6",             ""},
    CommaCase{"InFurtherColumns",   "5 3 1.5e-6 2e-7 1,0 2",  ""},
    CommaCase{"InTheDegree",        "5,3 1.5e-6 2e-7 1e-9",   ""},
    CommaCase{"CommasBetweenAll",   "5,3,1.5e-6,2e-7,1e-9",   ""},
    CommaCase{"CommaAfterABlank",   "5 3 1.5e-6 2e-7 ,5",     ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace quendrill
