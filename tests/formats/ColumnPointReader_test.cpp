#include "formats/ColumnPointReader.hpp"

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

void expect_point(const Geodetic& p, double lat, double lon, double h) {
  EXPECT_EQ(p.lat_deg, lat);
  EXPECT_EQ(p.lon_deg, lon);
  EXPECT_EQ(p.h_m, h);
}

struct ColumnsCase {
  const char* list;
  int name, lon, lat, h;  // lon 0: rejected with `error`
  const char* error = "";
};
void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.list; }

class ParseColumns : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(ParseColumns, MapsNamesToFieldNumbers) {
  const ColumnsCase& c = GetParam();
  std::string error;
  const std::optional<PointColumns> p = parse_point_columns(c.list, error);
  if (c.lon == 0) {
    EXPECT_FALSE(p);
    EXPECT_EQ(error, c.error);
    return;
  }
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->name, c.name);
  EXPECT_EQ(p->lon, c.lon);
  EXPECT_EQ(p->lat, c.lat);
  EXPECT_EQ(p->h, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, ParseColumns,
    ::testing::Values(ColumnsCase{"name,lon,lat,h", 1, 2, 3, 4},
                      ColumnsCase{"lat,lon,h", 0, 2, 1, 3},
                      ColumnsCase{"-,name,h,-,lon,lat", 2, 5, 6, 3},
                      ColumnsCase{"lat,lon", 0, 2, 1, 0},  // no heights: height 0
                      ColumnsCase{"id,Latitude,LONGITUDE,height", 1, 3, 2, 4},
                      ColumnsCase{"lat,h", 0, 0, 0, 0, "the columns must name lon and lat"},
                      ColumnsCase{"lat,lon,h,lat", 0, 0, 0, 0, "column 'lat' given twice"},
                      ColumnsCase{"lat,lon,hgt", 0, 0, 0, 0,
                                  "unknown column 'hgt' (name, lon, lat, h or - expected)"}));

struct HeaderCase {
  const char* header;
  int name, lon, lat, h;  // lon 0: names nothing (error "") or is refused (error set)
  const char* error = "";
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.header; }

class HeaderColumns : public ::testing::TestWithParam<HeaderCase> {};

// A header line that names the columns sets them; a title or a sentence names nothing;
// a header that names them ambiguously is refused rather than guessed.
TEST_P(HeaderColumns, NamesTheColumnsOrNothing) {
  const HeaderCase& c = GetParam();
  std::string error;
  const std::optional<PointColumns> p = header_point_columns(c.header, error);
  EXPECT_EQ(error, c.error);
  if (c.lon == 0) {
    EXPECT_FALSE(p);
    return;
  }
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(*p, (PointColumns{c.name, c.lon, c.lat, c.h}));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderColumns,
    ::testing::Values(
        HeaderCase{"name lon lat h", 1, 2, 3, 4},
        HeaderCase{"id,lat,lon,h", 1, 3, 2, 4},  // the swap of issue 12
        HeaderCase{"Station,Latitude,Longitude,Ellipsoidal_Height", 1, 3, 2, 4},
        HeaderCase{"lat[deg] lon[deg] h[m]", 0, 2, 1, 3},            // units in brackets
        HeaderCase{"lat [deg], lon [deg], height (m)", 0, 2, 1, 3},  // units apart
        HeaderCase{"# lat lon", 0, 2, 1, 0},                         // a comment, no heights
        HeaderCase{"name,lon[deg],lat[deg],h[m],height_anomaly_ell[m],gravity_anomaly_sa[mGal]", 1,
                   2, 3, 4},  // our own CSV
        HeaderCase{"name lon lat h (test points)", 1, 2, 3, 4},
        HeaderCase{"name longitude latitude ellipsoidal_height", 1, 2, 3, 4},
        HeaderCase{"IGS network stations (IGSNetwork.csv), 513 sites: name longitude latitude "
                   "ellipsoidal_height_m; computed from ITRF XYZ on GRS80",
                   0, 0, 0, 0},  // a sentence
        HeaderCase{"points-b header", 0, 0, 0, 0}, HeaderCase{"1 116 40 0", 0, 0, 0, 0},
        HeaderCase{"", 0, 0, 0, 0},
        HeaderCase{"id lat h", 0, 0, 0, 0, "the header line names lat but not lon"},
        HeaderCase{"lat lon lat", 0, 0, 0, 0, "the header line names the column 'lat' twice"}));

const char* const points =
    "name lon lat h\n"      // 1
    "P1 116 40 0\n"         // 2
    "\n"                    // 3: no values, not a record
    "P2 x 40 0\n"           // 4
    "P3 116 90.5 0\n"       // 5
    "P4 116 40\n"           // 6
    "P5 117,-90,12.5   \n"  // 7
    "# P6 117 40 0\n"       // 8: a comment
    "P7 400 40 0\n"         // 9
    "P8 116 40 2e8\n"       // 10
    "P9 116 40 nan\n";      // 11

PointFileOptions with_columns(const PointColumns& c, bool has_header, bool strict = false) {
  return {c, has_header, strict};
}

TEST(ColumnPointReader, PassesOverRecordsThatCannotBeComputed) {
  TempDir dir;
  ColumnPointReader reader(dir.write("p.txt", points), PointFileOptions{});
  EXPECT_EQ(reader.header(), "name lon lat h");
  EXPECT_TRUE(reader.columns_from_header());
  EXPECT_FALSE(reader.header_is_a_record());
  PointBatch batch;
  ASSERT_TRUE(reader.read(batch, 100));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch.record[1], "P5 117,-90,12.5");
  EXPECT_EQ(batch.name[1], "P5");  // trailing blanks removed
  EXPECT_EQ(batch.line_no[1], 7);
  expect_point(batch.points[1], -90, 117, 12.5);
  EXPECT_EQ(reader.skipped_count(), 6);
  ASSERT_EQ(reader.first_skipped().size(), 6u);
  EXPECT_EQ(reader.first_skipped()[0].line, 4);
  EXPECT_EQ(reader.first_skipped()[0].reason, "longitude 'x' is not a number");
  EXPECT_EQ(reader.first_skipped()[1].reason, "latitude 90.5 beyond -90 ... 90 degrees");
  EXPECT_EQ(reader.first_skipped()[2].reason, "fewer than 4 values");
  EXPECT_EQ(reader.first_skipped()[3].line, 9);  // line 8 is a comment
  EXPECT_EQ(reader.first_skipped()[3].reason, "longitude 400 beyond -180 ... 360 degrees");
  EXPECT_EQ(reader.first_skipped()[4].reason, "height 2e8 beyond -100000 ... 100000000 m");
  EXPECT_EQ(reader.first_skipped()[5].reason, "height 'nan' is not a number");
  batch.clear();
  EXPECT_FALSE(reader.read(batch, 100));
}

TEST(ColumnPointReader, StrictStopsAtTheFirstBadRecord) {
  TempDir dir;
  const std::string path = dir.write("p.txt", points);
  ColumnPointReader reader(path, with_columns(PointColumns{}, true, true));
  PointBatch batch;
  try {
    reader.read(batch, 100);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), path + ":4: longitude 'x' is not a number");
  }
}

TEST(ColumnPointReader, OtherColumnsWithoutHeader) {
  TempDir dir;
  ColumnPointReader reader(dir.write("p.txt", "40 116 0\n-33.4 -70.5 520\n"),
                           with_columns(PointColumns{0, 2, 1, 3}, false));
  PointBatch batch;
  ASSERT_TRUE(reader.read(batch, 1));  // batches of the size asked
  ASSERT_TRUE(reader.read(batch, 1));
  ASSERT_EQ(batch.size(), 2u);
  expect_point(batch.points[0], 40, 116, 0);
  expect_point(batch.points[1], -33.4, -70.5, 520);
  EXPECT_EQ(batch.name[0], "");
  EXPECT_EQ(reader.total_bytes(), 25u);
  EXPECT_EQ(reader.bytes_read(), 25u);
}

TEST(ColumnPointReader, KeepsTheFirstTenAndCountsTheRest) {
  TempDir dir;
  std::string text = "header\n";
  for (int i = 0; i < 25; ++i) text += "bad 1 2\n";
  ColumnPointReader reader(dir.write("p.txt", text), PointFileOptions{});
  PointBatch batch;
  EXPECT_FALSE(reader.read(batch, 100));
  EXPECT_EQ(reader.skipped_count(), 25);
  ASSERT_EQ(reader.first_skipped().size(), 10u);
  EXPECT_EQ(reader.first_skipped()[9].line, 11);
}

TEST(ColumnPointReader, MissingFile) {
  TempDir dir;
  EXPECT_THROW(ColumnPointReader(dir.file("none.txt"), PointFileOptions{}), InputError);
}

// Issue 12: a CSV whose header says id,lat,lon,h was read with the default name,lon,lat,h
// and swapped the coordinates. Now the header sets the columns, --columns that says the
// same is accepted, and --columns that says otherwise is a usage error.
TEST(ColumnPointReader, TheHeaderSetsTheColumns) {
  TempDir dir;
  const std::string path = dir.write("p.csv", "id,lat,lon,h\nP1,40,116,0\n");
  for (const std::optional<PointColumns> given :
       {std::optional<PointColumns>{}, std::optional<PointColumns>{PointColumns{1, 3, 2, 4}}}) {
    ColumnPointReader reader(path, {given, true, false});
    EXPECT_TRUE(reader.columns_from_header());
    PointBatch batch;
    ASSERT_TRUE(reader.read(batch, 10));
    expect_point(batch.points[0], 40, 116, 0);
    EXPECT_EQ(batch.name[0], "P1");
  }
  try {
    ColumnPointReader reader(path, with_columns(PointColumns{}, true));
    FAIL() << "a contradiction accepted";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "--columns name,lon,lat,h contradicts the header line of " +
                                         path + ", which names the columns name,lat,lon,h");
  }
  // Without a header line nothing can contradict --columns.
  ColumnPointReader plain(path, with_columns(PointColumns{}, false));
  EXPECT_FALSE(plain.columns_from_header());
}

TEST(ColumnPointReader, AnAmbiguousHeaderIsAnInputError) {
  TempDir dir;
  const std::string path = dir.write("p.txt", "id lat h\nP1 40 0\n");
  try {
    ColumnPointReader reader(path, PointFileOptions{});
    FAIL() << "accepted";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), path +
                                         ":1: the header line names lat but not lon (--columns "
                                         "and --no-header read it otherwise)");
  }
}

// A header that names nothing keeps name,lon,lat,h; a first line that is itself a point
// is told apart, so the command can say that it is not computed.
TEST(ColumnPointReader, AHeaderThatNamesNothingKeepsTheDefault) {
  TempDir dir;
  ColumnPointReader titled(dir.write("a.txt", "my stations\nP1 116 40 0\n"), PointFileOptions{});
  EXPECT_FALSE(titled.columns_from_header());
  EXPECT_EQ(titled.columns(), PointColumns{});
  EXPECT_FALSE(titled.header_is_a_record());
  ColumnPointReader headless(dir.write("b.txt", "P0 116 41 0\nP1 116 40 0\n"), PointFileOptions{});
  EXPECT_TRUE(headless.header_is_a_record());
}

TEST(ColumnPointReader, WithoutHeightsEveryPointIsOnTheEllipsoid) {
  TempDir dir;
  ColumnPointReader reader(dir.write("p.txt", "# lat lon\n40 116\n# a comment\n\n-33.4 -70.5\n"),
                           PointFileOptions{});
  PointBatch batch;
  ASSERT_TRUE(reader.read(batch, 10));
  ASSERT_EQ(batch.size(), 2u);
  expect_point(batch.points[0], 40, 116, 0);
  expect_point(batch.points[1], -33.4, -70.5, 0);
  EXPECT_EQ(batch.line_no[1], 5);
  EXPECT_EQ(reader.skipped_count(), 0);
}

}  // namespace
}  // namespace quendrill
