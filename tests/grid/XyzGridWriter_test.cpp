#include "grid/XyzGridWriter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "support/GridTestRows.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

// Like grd2xyz: rows north to south, west to east in a row; numbers read back exactly.
TEST(XyzGridWriter, WritesNodesNorthToSouthWithExactNumbers) {
  testing::TempDir dir;
  const GridGeometry grid(parse_region("170/190/-1/1"), parse_increment("7.5m/30m"), true);
  const std::string path = dir.file("grid.xyz");
  XyzGridWriter writer(path, grid, parse_element_list("eta,1"), testing::console_layout(grid));
  testing::feed_rows(grid, writer);
  writer.finish();

  std::istringstream in(testing::read_file(path));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "# lon[deg] lat[deg] eta[arcsec] height_anomaly_ell[m]");
  int lines = 0;
  for (int j = grid.ny() - 1; j >= 0; --j) {
    for (int i = 0; i < grid.nx(); ++i) {
      ASSERT_TRUE(std::getline(in, line));
      std::istringstream fields(line);
      double lon = 0, lat = 0, eta = 0, zeta = 0;
      ASSERT_TRUE(fields >> lon >> lat >> eta >> zeta) << line;
      EXPECT_EQ(lon, grid.lon(i)) << line;
      EXPECT_EQ(lat, grid.lat(j)) << line;
      EXPECT_EQ(eta, testing::test_value(5, lon, lat)) << line;
      EXPECT_EQ(zeta, testing::test_value(1, lon, lat)) << line;
      EXPECT_TRUE((fields >> std::ws).eof()) << line;
      ++lines;
    }
  }
  EXPECT_FALSE(std::getline(in, line)) << "extra line: " << line;
  EXPECT_EQ(lines, 160 * 4);
}

// A plain file is the nodes alone; the registration comment names the registration, the
// region and the increments as they read back.
TEST(XyzGridWriter, PlainFilesHoldOnlyTheNodes) {
  testing::TempDir dir;
  const GridGeometry grid(parse_region("170/190/-1/1"), parse_increment("7.5m/30m"), true);
  const std::string path = dir.file("grid.xyz");
  XyzGridWriter writer(path, grid, parse_element_list("1"), testing::console_layout(grid),
                       "# not written\n", true);
  testing::feed_rows(grid, writer);
  writer.finish();
  const std::string text = testing::read_file(path);
  EXPECT_EQ(text.find('#'), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 160 * 4);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1).rfind("170.0625 0.75 ", 0), 0u) << text;
  EXPECT_EQ(registration_comment(grid),
            "# registration: pixel (nodes at the centres of the cells), region 170/190/-1/1, "
            "increments 0.125/0.5 degrees\n");
}

TEST(XyzGridWriter, MissingFolderIsAnOutputError) {
  testing::TempDir dir;
  const GridGeometry grid(parse_region("0/1/0/1"), parse_increment("1"), false);
  EXPECT_THROW(XyzGridWriter(dir.file("missing/grid.xyz"), grid, parse_element_list("1"),
                             testing::console_layout(grid)),
               OutputError);
}

}  // namespace
}  // namespace quendrill
