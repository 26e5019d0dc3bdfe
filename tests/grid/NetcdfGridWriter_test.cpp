#include "grid/NetcdfGridWriter.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "support/GridTestRows.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

std::string text_att(int ncid, int var, const char* name) {
  std::size_t len = 0;
  if (nc_inq_attlen(ncid, var, name, &len) != NC_NOERR) return "<missing>";
  std::string s(len, '\0');
  nc_get_att_text(ncid, var, name, s.data());
  return s;
}

double double_att(int ncid, int var, const char* name, int k = 0) {
  double v[2] = {NAN, NAN};
  nc_get_att_double(ncid, var, name, v);
  return v[k];
}

// Output of a shell command, or nullopt when it could not run.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) {
    status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

struct NcCase {
  const char* R;
  const char* I;
  bool pixel;
};

void PrintTo(const NcCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel" : "");
}

class NetcdfGrid : public ::testing::TestWithParam<NcCase> {
 protected:
  void SetUp() override {
    const NcCase& c = GetParam();
    grid = std::make_unique<GridGeometry>(parse_region(c.R), parse_increment(c.I), c.pixel);
    path = dir.file("grid.nc");
    NetcdfGridWriter writer(path, *grid, parse_element_list("zeta,Tzz,xi"),
                            testing::console_layout(*grid), testing::test_metadata());
    testing::feed_rows(*grid, writer);
    writer.finish();
  }
  testing::TempDir dir;
  std::unique_ptr<GridGeometry> grid;
  std::string path;
};

// The file read back with the netCDF library: COARDS coordinates (lat south to north),
// one variable per element with units and long_name, the model's attributes.
TEST_P(NetcdfGrid, ReadsBackWithTheNetcdfLibrary) {
  int ncid = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  int format = 0;
  nc_inq_format(ncid, &format);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  int lat_dim = 0, lon_dim = 0;
  std::size_t ny = 0, nx = 0;
  ASSERT_EQ(nc_inq_dimid(ncid, "lat", &lat_dim), NC_NOERR);
  ASSERT_EQ(nc_inq_dimid(ncid, "lon", &lon_dim), NC_NOERR);
  nc_inq_dimlen(ncid, lat_dim, &ny);
  nc_inq_dimlen(ncid, lon_dim, &nx);
  ASSERT_EQ(static_cast<int>(nx), grid->nx());
  ASSERT_EQ(static_cast<int>(ny), grid->ny());

  int lat_var = 0, lon_var = 0;
  ASSERT_EQ(nc_inq_varid(ncid, "lat", &lat_var), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, "lon", &lon_var), NC_NOERR);
  EXPECT_EQ(text_att(ncid, lat_var, "units"), "degrees_north");
  EXPECT_EQ(text_att(ncid, lon_var, "units"), "degrees_east");
  std::vector<double> lat(ny), lon(nx);
  nc_get_var_double(ncid, lat_var, lat.data());
  nc_get_var_double(ncid, lon_var, lon.data());
  for (int j = 0; j < grid->ny(); ++j) EXPECT_EQ(lat[j], grid->lat(j));
  for (int i = 0; i < grid->nx(); ++i) EXPECT_EQ(lon[i], grid->lon(i));
  // The cells' extent: the region for pixel registration, the edge nodes for gridline.
  EXPECT_EQ(double_att(ncid, lon_var, "actual_range", 0),
            grid->pixel() ? grid->region().W : grid->lon(0));
  EXPECT_EQ(double_att(ncid, lat_var, "actual_range", 1),
            grid->pixel() ? grid->region().N : grid->lat(grid->ny() - 1));

  int nvars = 0;
  nc_inq_nvars(ncid, &nvars);
  EXPECT_EQ(nvars, 5);
  for (const Element element : {Element::height_anomaly_ell, Element::T_zz, Element::xi}) {
    const ElementInfo& e = element_info(element);
    const std::string name(e.name);
    int var = 0;
    ASSERT_EQ(nc_inq_varid(ncid, name.c_str(), &var), NC_NOERR) << name;
    EXPECT_EQ(text_att(ncid, var, "units"), e.unit->cf);
    EXPECT_EQ(text_att(ncid, var, "long_name"), e.long_name);
    std::vector<double> z(nx * ny);
    ASSERT_EQ(nc_get_var_double(ncid, var, z.data()), NC_NOERR);
    double lo = INFINITY, hi = -INFINITY;
    for (int j = 0; j < grid->ny(); ++j)
      for (int i = 0; i < grid->nx(); ++i) {
        const double v =
            testing::test_value(testing::console_position(element), grid->lon(i), grid->lat(j));
        ASSERT_EQ(z[static_cast<std::size_t>(j) * nx + i], v) << name << " " << i << "," << j;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    EXPECT_EQ(double_att(ncid, var, "actual_range", 0), lo);
    EXPECT_EQ(double_att(ncid, var, "actual_range", 1), hi);
  }
  EXPECT_EQ(text_att(ncid, NC_GLOBAL, "Conventions"), "CF-1.8, COARDS");
  EXPECT_EQ(text_att(ncid, NC_GLOBAL, "model"), "synthetic.txt");
  int degree = 0, offset = -1;
  nc_get_att_int(ncid, NC_GLOBAL, "max_degree", &degree);
  nc_get_att_int(ncid, NC_GLOBAL, "node_offset", &offset);
  EXPECT_EQ(degree, 12);
  EXPECT_EQ(offset, grid->pixel() ? 1 : 0);
  EXPECT_EQ(double_att(ncid, NC_GLOBAL, "height"), 250);
  EXPECT_EQ(double_att(ncid, NC_GLOBAL, "normal_GM"), 3.986004415e14);
  EXPECT_EQ(double_att(ncid, NC_GLOBAL, "normal_a"), 6378136.3);
  nc_close(ncid);
  // Permissions of a new file, not mkstemp's owner-only ones.
  EXPECT_NE(std::filesystem::status(path).permissions() & std::filesystem::perms::group_read,
            std::filesystem::perms::none);
}

TEST_P(NetcdfGrid, NcdumpReadsIt) {
  int status = 0;
  const std::string out = run("ncdump -h '" + path + "' 2>&1", status);
  if (status != 0 && out.find("not found") != std::string::npos)
    GTEST_SKIP() << "ncdump is not installed";
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("double T_zz(lat, lon)"), std::string::npos) << out;
  EXPECT_NE(out.find("height_anomaly_ell:units = \"m\""), std::string::npos) << out;
}

// GMT reads the grid with its region, increments and registration.
TEST_P(NetcdfGrid, GmtGrdinfoReadsIt) {
  int status = 0;
  run("command -v gmt >/dev/null 2>&1", status);
  if (status != 0) GTEST_SKIP() << "GMT is not installed: gmt grdinfo not tried";
  const std::string out = run("gmt grdinfo -C '" + path + "?T_zz' 2>&1", status);
  ASSERT_EQ(status, 0) << out;
  // -C: file w e s n z0 z1 dx dy nx ny ... registration (0 gridline, 1 pixel) ...
  std::istringstream in(out);
  std::string file;
  double w, e, s, n, z0, z1, dx, dy, nx, ny;
  ASSERT_TRUE(in >> file >> w >> e >> s >> n >> z0 >> z1 >> dx >> dy >> nx >> ny) << out;
  const GridRegion& R = grid->region();
  EXPECT_NEAR(w, R.W, 1e-9);
  EXPECT_NEAR(e, R.E, 1e-9);
  EXPECT_NEAR(s, R.S, 1e-9);
  EXPECT_NEAR(n, R.N, 1e-9);
  EXPECT_NEAR(dx, grid->dlon(), 1e-9);
  EXPECT_NEAR(dy, grid->dlat(), 1e-9);
  EXPECT_EQ(nx, grid->nx());
  EXPECT_EQ(ny, grid->ny());
  const std::string full = run("gmt grdinfo '" + path + "?T_zz' 2>&1", status);
  EXPECT_NE(full.find(grid->pixel() ? "Pixel node registration" : "Gridline node registration"),
            std::string::npos)
      << full;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Grids, NetcdfGrid, ::testing::Values(
    NcCase{"-10/10/40/50",  "5/2.5", false},
    NcCase{"170/190/-5/5",  "2",     true},
    NcCase{"g",             "30",    false}));
// clang-format on

TEST(NetcdfGridWriter, MissingFolderIsAnOutputErrorNamingThePath) {
  testing::TempDir dir;
  const GridGeometry grid(parse_region("0/1/0/1"), parse_increment("1"), false);
  const std::string path = dir.file("no/such/folder/grid.nc");
  try {
    NetcdfGridWriter writer(path, grid, parse_element_list("zeta"), testing::console_layout(grid),
                            testing::test_metadata());
    FAIL() << "created " << path;
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// A run that stops before finish() leaves the earlier file as it was and nothing else.
TEST(NetcdfGridWriter, UnfinishedGridKeepsTheEarlierFile) {
  testing::TempDir dir;
  const std::string path = dir.write("grid.nc", "earlier result");
  const GridGeometry grid(parse_region("0/2/0/2"), parse_increment("1"), false);
  {
    NetcdfGridWriter writer(path, grid, parse_element_list("all"), testing::console_layout(grid),
                            testing::test_metadata());
    std::vector<double> row(9 * 3, 1.0);
    writer.write_row(2, row);
  }
  EXPECT_EQ(testing::read_file(path), "earlier result");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace quendrill
