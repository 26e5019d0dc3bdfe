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
                      ColumnsCase{"lat,lon", 0, 0, 0, 0, "the columns must name lon, lat and h"},
                      ColumnsCase{"lat,lon,h,lat", 0, 0, 0, 0, "column 'lat' given twice"},
                      ColumnsCase{"lat,lon,height", 0, 0, 0, 0,
                                  "unknown column 'height' (name, lon, lat, h or - expected)"}));

const char* const points =
    "name lon lat h\n"       // 1
    "P1 116 40 0\n"          // 2
    "\n"                     // 3: no values, not a record
    "P2 x 40 0\n"            // 4
    "P3 116 90.5 0\n"        // 5
    "P4 116 40\n"            // 6
    "P5 117,-90,12.5   \n";  // 7

TEST(ColumnPointReader, PassesOverRecordsThatCannotBeComputed) {
  TempDir dir;
  ColumnPointReader reader(dir.write("p.txt", points), PointColumns{}, true, false);
  EXPECT_EQ(reader.header(), "name lon lat h");
  PointBatch batch;
  ASSERT_TRUE(reader.read(batch, 100));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch.record[1], "P5 117,-90,12.5");
  EXPECT_EQ(batch.name[1], "P5");  // trailing blanks removed
  EXPECT_EQ(batch.line_no[1], 7);
  expect_point(batch.points[1], -90, 117, 12.5);
  EXPECT_EQ(reader.skipped_count(), 3);
  ASSERT_EQ(reader.first_skipped().size(), 3u);
  EXPECT_EQ(reader.first_skipped()[0].line, 4);
  EXPECT_EQ(reader.first_skipped()[0].reason, "longitude 'x' is not a number");
  EXPECT_EQ(reader.first_skipped()[1].reason, "latitude 90.5 beyond -90 ... 90 degrees");
  EXPECT_EQ(reader.first_skipped()[2].reason, "fewer than 4 values");
  batch.clear();
  EXPECT_FALSE(reader.read(batch, 100));
}

TEST(ColumnPointReader, StrictStopsAtTheFirstBadRecord) {
  TempDir dir;
  const std::string path = dir.write("p.txt", points);
  ColumnPointReader reader(path, PointColumns{}, true, true);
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
                           PointColumns{0, 2, 1, 3}, false, false);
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
  ColumnPointReader reader(dir.write("p.txt", text), PointColumns{}, true, false);
  PointBatch batch;
  EXPECT_FALSE(reader.read(batch, 100));
  EXPECT_EQ(reader.skipped_count(), 25);
  ASSERT_EQ(reader.first_skipped().size(), 10u);
  EXPECT_EQ(reader.first_skipped()[9].line, 11);
}

TEST(ColumnPointReader, MissingFile) {
  TempDir dir;
  EXPECT_THROW(ColumnPointReader(dir.file("none.txt"), PointColumns{}, true, false), InputError);
}

}  // namespace
}  // namespace quendrill
