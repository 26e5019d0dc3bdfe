#include "grid/GridGeometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace quendrill {
namespace {

struct GeometryCase {
  const char* R;
  const char* I;
  bool pixel;
  int nx, ny;
  double first_lon, last_lon, first_lat, last_lat;
  bool global;
  int period;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel" : "");
}

// Node counts and edge nodes as GMT defines them: gridline nx = (E-W)/dx + 1 with nodes on
// the edges; pixel nx = (E-W)/dx with nodes half an increment inside.
class GridRegistration : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GridRegistration, NodesFollowTheRegistration) {
  const GeometryCase& c = GetParam();
  const GridGeometry g(parse_region(c.R), parse_increment(c.I), c.pixel);
  EXPECT_EQ(g.nx(), c.nx);
  EXPECT_EQ(g.ny(), c.ny);
  EXPECT_DOUBLE_EQ(g.lon(0), c.first_lon);
  EXPECT_DOUBLE_EQ(g.lon(g.nx() - 1), c.last_lon);
  EXPECT_DOUBLE_EQ(g.lat(0), c.first_lat);
  EXPECT_DOUBLE_EQ(g.lat(g.ny() - 1), c.last_lat);
  EXPECT_EQ(g.global(), c.global);
  EXPECT_EQ(g.period(), c.period);
  // Equal spacing all along the axes.
  for (int i = 1; i < g.nx(); ++i) EXPECT_NEAR(g.lon(i) - g.lon(i - 1), g.dlon(), 1e-12);
  for (int j = 1; j < g.ny(); ++j) EXPECT_NEAR(g.lat(j) - g.lat(j - 1), g.dlat(), 1e-12);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Regions, GridRegistration, ::testing::Values(
    // global 15' grid: 721 x 1441 nodes, the first column repeated at 360
    GeometryCase{"g",               "15m",  false, 1441, 721, 0, 360, -90, 90, true, 1440},
    GeometryCase{"-180/180/-90/90", "15m",  true,  1440, 720, -179.875, 179.875, -89.875, 89.875, true, 1440},
    GeometryCase{"d",               "2.5m", false, 8641, 4321, -180, 180, -90, 90, true, 8640},
    // regional, across the dateline in 0..360 longitudes
    GeometryCase{"170/190/-10/10",  "1/2",  false, 21, 11, 170, 190, -10, 10, false, 0},
    GeometryCase{"170/190/-10/10",  "1/2",  true,  20, 10, 170.5, 189.5, -9, 9, false, 0},
    // east below west, as GMT reads it: across the dateline and across the zero meridian
    GeometryCase{"170/-170/-10/10", "1/2",  false, 21, 11, 170, 190, -10, 10, false, 0},
    GeometryCase{"350/10/0/10",     "5",    false, 5, 3, 350, 370, 0, 10, false, 0},
    GeometryCase{"350/10/0/10",     "5",    true,  4, 2, 352.5, 367.5, 2.5, 7.5, false, 0},
    GeometryCase{"10/0/0/10",       "10",   false, 36, 2, 10, 360, 0, 10, false, 0},
    // dd:mm and hemisphere letters, increment in arc seconds
    GeometryCase{"10:30W/9:30W/45N/45:30N", "900s", false, 5, 3, -10.5, -9.5, 45, 45.5, false, 0},
    // the same with degree and minute marks, the letter in front (the point files' grammar)
    GeometryCase{"10d30'W/W9\xC2\xB0" "30'/45N/45\xC2\xB0" "30'N", "900s", false, 5, 3, -10.5, -9.5, 45, 45.5, false, 0},
    GeometryCase{"0/360/0/1",       "1/1",  true,  360, 1, 0.5, 359.5, 0.5, 0.5, true, 360}));
// clang-format on

TEST(GridRegion, SymmetricRegionHasExactlyOppositeLatitudes) {
  for (const bool pixel : {false, true}) {
    const GridGeometry g(parse_region("d"), parse_increment("2.5m"), pixel);
    for (int j = 0; j < g.ny(); ++j) ASSERT_EQ(g.lat(j), -g.lat(g.ny() - 1 - j)) << j;
  }
}

TEST(GridRegion, MovesEastToAWholeNumberOfIncrementsAndSaysSo) {  // GMT's adjustment
  std::vector<std::string> notes;
  const GridGeometry g(parse_region("0/10/0/10"), parse_increment("3"), false, &notes);
  EXPECT_EQ(g.nx(), 4);
  EXPECT_EQ(g.lon(3), 9);
  EXPECT_EQ(g.lat(3), 9);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("moved to 9"), std::string::npos) << notes[0];
}

TEST(GridRegion, EastBelowWestIsSaidInANote) {
  std::vector<std::string> notes;
  const GridGeometry g(parse_region("170/-170/0/1"), parse_increment("1"), false, &notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "-R: east -170 below west 170: the region runs east from 170 to 190, as "
            "GMT reads it");
}

TEST(GridRegion, SameLongitudeInBothConventionsIsTheSameMeridian) {
  // -170 in -180..180 and 190 in 0..360 are the node of the same meridian.
  const GridGeometry a(parse_region("-180/-160/0/1"), parse_increment("10/1"), false);
  const GridGeometry b(parse_region("170/200/0/1"), parse_increment("10/1"), false);
  EXPECT_EQ(std::remainder(a.lon(1) - b.lon(2), 360.0), 0.0);
}

struct BadCase {
  const char* R;
  const char* I;
  const char* message_part;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << "-R" << c.R << " -I" << c.I; }

class GridRequestRejected : public ::testing::TestWithParam<BadCase> {};

TEST_P(GridRequestRejected, WithAMessage) {
  const BadCase& c = GetParam();
  try {
    const GridGeometry g(parse_region(c.R), parse_increment(c.I), false);
    FAIL() << "accepted -R" << c.R << " -I" << c.I;
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, GridRequestRejected, ::testing::Values(
    BadCase{"0/10/0",         "1",    "west/east/south/north"},
    BadCase{"0/10/0/x",       "1",    "north"},
    BadCase{"10/10/0/10",     "1",    "the same meridian"},
    BadCase{"180/-180/0/10",  "1",    "the same meridian"},
    BadCase{"0/10/10/0",      "1",    "south must be less than north"},
    BadCase{"0/10/-91/0",     "1",    "-90..90"},
    BadCase{"-200/-170/0/1",  "1",    "-180..180 or 0..360"},
    BadCase{"-180/360/0/1",   "1",    "more than 360"},
    BadCase{"0/10/10N/20E",   "1",    "north"},
    BadCase{"0/10/0/10",      "0",    "positive"},
    BadCase{"0/10/0/10",      "1x",   "not an increment"},
    BadCase{"0/10/0/10",      "1/2/3", "dlon[/dlat]"},
    BadCase{"0/10/0/10",      "20",   "larger than the region"},
    BadCase{"0/10/0/10:75",   "1",    "north"},
    BadCase{"0/10/0/52:61N",  "1",    "north '52:61N' is not a latitude: 61 minutes: minutes and seconds lie below 60"},
    BadCase{"0/10E/0N/1W",    "1",    "north '1W' is not a latitude: a latitude does not take the hemisphere letter W"}));
// clang-format on

}  // namespace
}  // namespace quendrill
