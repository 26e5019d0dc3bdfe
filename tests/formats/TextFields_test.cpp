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

}  // namespace
}  // namespace quendrill
