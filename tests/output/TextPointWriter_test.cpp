#include "output/TextPointWriter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iomanip>
#include <string>

namespace quendrill {
namespace {

struct WideCase {
  double value;
  const char* text;  // "%12.4f" when that has room for a blank before the number
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << std::setprecision(15) << c.value; }

class WideField : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideField, AtLeastTwelveCharactersAndABlankFirst) {
  std::string out;
  append_wide_field(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, WideField,
    ::testing::Values(WideCase{0.25, "      0.2500"}, WideCase{-0.00004, "      0.0000"},
                      // The console field would hold these without a blank, or not at all.
                      WideCase{-980620.23094, " -980620.2309"},
                      WideCase{9999999.99994, " 9999999.9999"},
                      WideCase{62636851.71464, " 62636851.7146"},
                      WideCase{-1e10, " -10000000000.0000"}, WideCase{NAN, "         NaN"},
                      WideCase{-INFINITY, "   -Infinity"}));

TEST(PointLine, ConsoleFieldsStayTwelveCharactersBesideWideOnes) {
  // gravity_anomaly_sa (console), then the potential and gravity's up component (wide).
  const std::array<double, 3> values{-999999.99994, 62636851.71464, -980620.23094};
  const std::array<unsigned char, 3> wide{0, 1, 1};
  std::string line;
  append_point_line(line, "P 0 0 0  ", values, wide);
  EXPECT_EQ(line, "P 0 0 0-999999.9999 62636851.7146 -980620.2309\n");
  std::string console;
  append_point_line(console, "P 0 0 0", values);
  EXPECT_EQ(console, "P 0 0 0-999999.9999************-980620.2309\n");
}

}  // namespace
}  // namespace quendrill
