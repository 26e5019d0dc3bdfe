#include "formats/ColumnPointReader.hpp"

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "support/ModelFixtures.hpp"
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

// Also after leading comments, told by the header's line.
TEST(ColumnPointReader, AnAmbiguousHeaderIsAnInputError) {
  TempDir dir;
  for (const auto& [text, line] : {std::pair{"id lat h\nP1 40 0\n", ":1:"},
                                   std::pair{"# a\n# b\nid lat h\nP1 40 0\n", ":3:"}}) {
    const std::string path = dir.write("p.txt", text);
    try {
      ColumnPointReader reader(path, PointFileOptions{});
      FAIL() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), path + line +
                                           " the header line names lat but not lon (--columns "
                                           "and --no-header read it otherwise)");
    }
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

// Comment lines anywhere: a leading comment is no header, the header is the first line
// after the comments that names the columns, and records after comments alone keep the
// default columns; "-" in --columns passes over a field the header names.
struct LayoutCase {
  const char* what;
  const char* text;
  const char* columns;  // --columns, "" for none
  bool has_header;
  const char* header;  // header()
  PointColumns used;
  long first_line;  // line of the first point
  double first_lat, first_lon, first_h;
  long points, skipped;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class FileLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FileLayout, FindsTheHeaderAndTheRecords) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  PointFileOptions options;
  std::string error;
  if (*c.columns != '\0') {
    options.columns = parse_point_columns(c.columns, error);
    ASSERT_TRUE(options.columns) << error;
  }
  options.has_header = c.has_header;
  ColumnPointReader reader(dir.write("p.txt", c.text), options);
  EXPECT_EQ(reader.header(), c.header);
  EXPECT_EQ(reader.columns(), c.used);
  EXPECT_FALSE(reader.header_is_a_record());
  PointBatch batch;
  while (reader.read(batch, 1)) {
  }
  ASSERT_EQ(static_cast<long>(batch.size()), c.points);
  EXPECT_EQ(batch.line_no[0], c.first_line);
  expect_point(batch.points[0], c.first_lat, c.first_lon, c.first_h);
  EXPECT_EQ(reader.skipped_count(), c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileLayout,
    ::testing::Values(
        LayoutCase{"leading comment, then records",
                   "# lat lon h from the campaign\nA 13 52 7\nB 14 53 8\n", "", true,
                   "# lat lon h from the campaign", PointColumns{}, 2, 52, 13, 7, 2, 0},
        LayoutCase{"comments, then a header", "# survey 2024\n\n# GRS80\nid lat lon h\nA 52 13 7\n",
                   "", true, "id lat lon h", PointColumns{1, 3, 2, 4}, 5, 52, 13, 7, 1, 0},
        LayoutCase{"comments between records",
                   "name lon lat h\n# moved\nA 13 52 7\n  # x\nB 14 53 8\n", "", true,
                   "name lon lat h", PointColumns{}, 3, 52, 13, 7, 2, 0},
        LayoutCase{"a header field passed over", "name lon lat h\nA 13 52 7\n", "name,lon,lat,-",
                   true, "name lon lat h", PointColumns{1, 2, 3, 0}, 2, 52, 13, 0, 1, 0},
        LayoutCase{"a header field left out", "# note\nname lon lat h\nA 13 52 7\n", "-,lon,lat",
                   true, "name lon lat h", PointColumns{0, 2, 3, 0}, 3, 52, 13, 0, 1, 0},
        LayoutCase{"no header: a naming line is passed over", "# note\nname lon lat h\nA 13 52 7\n",
                   "name,lon,lat,-", false, "", PointColumns{1, 2, 3, 0}, 3, 52, 13, 0, 1, 0},
        LayoutCase{"no header: the first record", "A 13 52 7\n", "", false, "", PointColumns{}, 1,
                   52, 13, 7, 1, 0}));

TEST(ColumnPointReader, ColumnsThatGiveANamedFieldAnotherMeaningAreRefused) {
  TempDir dir;
  const std::string path = dir.write("p.txt", "# note\nname lon lat h\nA 13 52 7\n");
  std::string error;
  for (const char* list : {"name,lat,lon,-", "name,lon,h,lat"}) {
    PointFileOptions options;
    options.columns = parse_point_columns(list, error);
    ASSERT_TRUE(options.columns) << error;
    try {
      ColumnPointReader reader(path, options);
      FAIL() << list << " accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), "--columns " + std::string(list) +
                                           " contradicts the header line of " + path +
                                           ", which names the columns name,lon,lat,h");
    }
  }
}

// Coordinates in degrees, minutes and seconds, as the grid's -R reads them; a malformed
// one is passed over with the reason.
TEST(ColumnPointReader, ReadsDegreesMinutesSeconds) {
  TempDir dir;
  ColumnPointReader reader(dir.write("p.txt",
                                     "name lon lat h\n"
                                     "P1 13d03'58\"E 52:22:48N 40\n"
                                     "P2 -13:03:58 52\xC2\xB0"
                                     "22'48\"S 0\n"
                                     "P3 13:03:58 52:61:00N 0\n"
                                     "P4 13:03:58E 52:22:48E 0\n"),
                           PointFileOptions{});
  PointBatch batch;
  ASSERT_TRUE(reader.read(batch, 10));
  ASSERT_EQ(batch.size(), 2u);
  const double lon = 13 + 3 / 60.0 + 58 / 3600.0, lat = 52 + 22 / 60.0 + 48 / 3600.0;
  expect_point(batch.points[0], lat, lon, 40);
  expect_point(batch.points[1], -lat, -lon, 0);
  ASSERT_EQ(reader.first_skipped().size(), 2u);
  EXPECT_EQ(reader.first_skipped()[0].reason,
            "latitude '52:61:00N': 61 minutes: minutes and seconds lie below 60");
  EXPECT_EQ(reader.first_skipped()[1].reason,
            "latitude '52:22:48E': a latitude does not take the hemisphere letter E");
}

// A gzip-compressed point file is read as the plain one, its size the decompressed text's.
TEST(ColumnPointReader, ReadsGzipCompressedFiles) {
  TempDir dir;
  const std::string text = "# stations\nname lon lat h\nP1 116 40 0\nP2 117 41 5\n";
  const std::string path = dir.file("p.txt.gz");
  testing::write_gzip(path, text);
  ColumnPointReader reader(path, PointFileOptions{});
  EXPECT_EQ(reader.header(), "name lon lat h");
  EXPECT_EQ(reader.total_bytes(), text.size());
  PointBatch batch;
  ASSERT_TRUE(reader.read(batch, 10));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch.line_no[1], 4);
  expect_point(batch.points[1], 41, 117, 5);
  EXPECT_EQ(reader.bytes_read(), text.size());
  // Damaged gzip data are told as the model readers tell them.
  const std::string cut = dir.write("cut.gz", std::string("\x1f\x8b\x08\x00", 4));
  EXPECT_THROW(ColumnPointReader(cut, PointFileOptions{}), InputError);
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
