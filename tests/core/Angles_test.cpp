#include "core/Angles.hpp"

#include <gtest/gtest.h>

namespace quendrill {
namespace {

struct AngleCase {
  const char* text;
  AngleAxis axis;
  bool ok;
  double degrees;     // when ok
  const char* error;  // when not ok: "" for text that is no angle at all
};
void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.text; }

class ParseAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(ParseAngle, ReadsEveryCommonSpelling) {
  const AngleCase& c = GetParam();
  double value = -999;
  std::string error = "stale";
  const bool ok = parse_angle(c.text, c.axis, value, error);
  ASSERT_EQ(ok, c.ok) << error;
  if (ok) {
    EXPECT_EQ(value, c.degrees);
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(error, c.error);
  }
}

constexpr AngleAxis lon = AngleAxis::longitude, lat = AngleAxis::latitude;
// 52:22:48 and 13:03:58 as the sums the parser forms.
const double d52_22_48 = 52 + 22 / 60.0 + 48 / 3600.0;
const double d13_03_58 = 13 + 3 / 60.0 + 58 / 3600.0;

INSTANTIATE_TEST_SUITE_P(
    Spellings, ParseAngle,
    ::testing::Values(
        AngleCase{"-13.0661", lon, true, -13.0661, ""}, AngleCase{"+1.5e1", lon, true, 15, ""},
        AngleCase{"52:22:48N", lat, true, d52_22_48, ""},
        AngleCase{"52:22:48S", lat, true, -d52_22_48, ""},
        AngleCase{"-13:03:58", lon, true, -d13_03_58, ""},
        AngleCase{"13d03'58\"E", lon, true, d13_03_58, ""},
        AngleCase{"13d03m58sW", lon, true, -d13_03_58, ""},
        AngleCase{"52\xC2\xB0"
                  "22'48\"N",
                  lat, true, d52_22_48, ""},
        AngleCase{"52\xC2\xB0"
                  "22\xE2\x80\xB2"
                  "48\xE2\x80\xB3N",
                  lat, true, d52_22_48, ""},  // prime and double prime
        AngleCase{"52\xC2\xB0"
                  "22'48''",
                  lat, true, d52_22_48, ""},               // two apostrophes for seconds
        AngleCase{"N52d22'48", lat, true, d52_22_48, ""},  // letter in front, last mark left out
        AngleCase{"52:22.8", lat, true, 52 + 22.8 / 60, ""}, AngleCase{"10W", lon, true, -10, ""},
        AngleCase{"52\xC2\xB0", lat, true, 52, ""},
        AngleCase{"52:61:00N", lat, false, 0, "61 minutes: minutes and seconds lie below 60"},
        AngleCase{"52d22'60\"", lat, false, 0, "60 seconds: minutes and seconds lie below 60"},
        AngleCase{"52.5:30", lat, false, 0,
                  "only the last of degrees, minutes and seconds may have a fraction"},
        AngleCase{"52:22:48E", lat, false, 0, "a latitude does not take the hemisphere letter E"},
        AngleCase{"13N", lon, false, 0, "a longitude does not take the hemisphere letter N"},
        AngleCase{"-13W", lon, false, 0, "a sign and a hemisphere letter together"},
        AngleCase{"x", lon, false, 0, ""}, AngleCase{"", lon, false, 0, ""},
        AngleCase{"52:", lat, false, 0, ""}, AngleCase{"52:22:48:1", lat, false, 0, ""},
        AngleCase{"52'22d", lat, false, 0, ""},      // units out of order
        AngleCase{"52:22'48\"", lat, false, 0, ""},  // colons and marks mixed
        AngleCase{"--5", lon, false, 0, ""}, AngleCase{"1e400", lon, false, 0, ""}));

}  // namespace
}  // namespace quendrill
