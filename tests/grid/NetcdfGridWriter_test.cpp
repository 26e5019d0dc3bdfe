#include "grid/NetcdfGridWriter.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "support/ChildProcess.hpp"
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
  NetcdfStorage storage = {};
};

void PrintTo(const NcCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel" : "")
      << (c.storage.float32 ? " float32" : "") << (c.storage.deflate ? " deflate" : "");
}

// A value as the file holds it: a double, or rounded to the nearest float.
double stored(double v, const NetcdfStorage& storage) {
  return storage.float32 ? static_cast<double>(static_cast<float>(v)) : v;
}

class NetcdfGrid : public ::testing::TestWithParam<NcCase> {
 protected:
  void SetUp() override {
    const NcCase& c = GetParam();
    grid = std::make_unique<GridGeometry>(parse_region(c.R), parse_increment(c.I), c.pixel);
    path = dir.file("grid.nc");
    NetcdfGridWriter writer(path, *grid, parse_element_list("zeta,Tzz,xi"),
                            testing::console_layout(*grid), testing::test_metadata(), c.storage);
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
  EXPECT_EQ(nvars, 6);  // lat, lon, crs and the three elements
  const NetcdfStorage& storage = GetParam().storage;
  for (const Element element : {Element::height_anomaly_ell, Element::T_zz, Element::xi}) {
    const ElementInfo& e = element_info(element);
    const std::string name(e.name);
    int var = 0;
    ASSERT_EQ(nc_inq_varid(ncid, name.c_str(), &var), NC_NOERR) << name;
    EXPECT_EQ(text_att(ncid, var, "units"), e.unit->cf);
    EXPECT_EQ(text_att(ncid, var, "long_name"), e.long_name);
    nc_type type = NC_NAT;
    nc_inq_vartype(ncid, var, &type);
    EXPECT_EQ(type, storage.float32 ? NC_FLOAT : NC_DOUBLE);
    int shuffle = -1, deflate = -1, level = -1;
    nc_inq_var_deflate(ncid, var, &shuffle, &deflate, &level);
    EXPECT_EQ(deflate, storage.deflate ? 1 : 0);
    if (storage.deflate) {
      EXPECT_EQ(shuffle, 1);
      EXPECT_EQ(level, 3);
    }
    std::vector<double> z(nx * ny);
    ASSERT_EQ(nc_get_var_double(ncid, var, z.data()), NC_NOERR);
    double lo = INFINITY, hi = -INFINITY;
    for (int j = 0; j < grid->ny(); ++j)
      for (int i = 0; i < grid->nx(); ++i) {
        const double v = stored(
            testing::test_value(testing::console_position(element), grid->lon(i), grid->lat(j)),
            storage);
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

// The coordinate system, for GDAL, QGIS and CF readers: a grid-mapping variable crs with
// the normal ellipsoid's semi-major axis and inverse flattening (CF 1.8, appendix F,
// latitude_longitude), named by every element variable; axis X and Y on the coordinates;
// what the model was (modelname, tide system, epoch) and the command.
TEST_P(NetcdfGrid, CarriesItsCoordinateSystemAndOrigin) {
  int ncid = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  int crs = 0, lat = 0, lon = 0;
  ASSERT_EQ(nc_inq_varid(ncid, "crs", &crs), NC_NOERR);
  nc_inq_varid(ncid, "lat", &lat);
  nc_inq_varid(ncid, "lon", &lon);
  const Ellipsoid& E = program_ellipsoid();
  EXPECT_EQ(text_att(ncid, crs, "grid_mapping_name"), "latitude_longitude");
  EXPECT_EQ(double_att(ncid, crs, "semi_major_axis"), E.a);
  EXPECT_EQ(double_att(ncid, crs, "inverse_flattening"), 1 / E.f);
  EXPECT_EQ(double_att(ncid, crs, "longitude_of_prime_meridian"), 0.0);
  EXPECT_EQ(text_att(ncid, crs, "crs_wkt"), geographic_crs_wkt(E));
  EXPECT_EQ(text_att(ncid, lat, "axis"), "Y");
  EXPECT_EQ(text_att(ncid, lon, "axis"), "X");
  for (const char* name : {"height_anomaly_ell", "T_zz", "xi"}) {
    int var = 0;
    ASSERT_EQ(nc_inq_varid(ncid, name, &var), NC_NOERR);
    EXPECT_EQ(text_att(ncid, var, "grid_mapping"), "crs") << name;
  }
  const GridMetadata meta = testing::test_metadata();
  EXPECT_EQ(text_att(ncid, NC_GLOBAL, "modelname"), meta.model_name);
  EXPECT_EQ(text_att(ncid, NC_GLOBAL, "tide_system"), meta.tide_system);
  EXPECT_EQ(text_att(ncid, NC_GLOBAL, "epoch"), meta.epoch);
  EXPECT_EQ(text_att(ncid, NC_GLOBAL, "history"), meta.history);
  nc_close(ncid);
}

// GDAL (and through it QGIS, gdalwarp) finds the geographic coordinate system on the normal
// ellipsoid, and the grid's corner and cell size.
TEST_P(NetcdfGrid, GdalReportsTheCoordinateSystem) {
  int status = 0;
  run("command -v gdalsrsinfo >/dev/null 2>&1 && command -v gdalinfo >/dev/null 2>&1", status);
  if (status != 0) GTEST_SKIP() << "GDAL (gdal-bin) is not installed";
  const std::string dataset = "NETCDF:\"" + path + "\":T_zz";
  const std::string srs = run("gdalsrsinfo -o wkt1 '" + dataset + "' 2>&1", status);
  ASSERT_EQ(status, 0) << srs;
  EXPECT_NE(srs.find("GEOGCS["), std::string::npos) << srs;
  EXPECT_EQ(srs.find("PROJCS["), std::string::npos) << srs;
  // The semi-major axis, and the inverse flattening to ten digits (GDAL prints fifteen).
  char spheroid[128];
  std::snprintf(spheroid, sizeof spheroid, ",6378136.3,%.10g", 1 / program_ellipsoid().f);
  EXPECT_NE(srs.find(spheroid), std::string::npos) << spheroid << " in\n" << srs;

  const std::string info = run("gdalinfo '" + dataset + "' 2>&1", status);
  ASSERT_EQ(status, 0) << info;
  EXPECT_NE(info.find("GEOGCRS["), std::string::npos) << info;
  // Origin: the north-west corner of the cells; pixel size: the increments.
  const double dx = grid->dlon(), dy = grid->dlat();
  const double west = grid->pixel() ? grid->region().W : grid->lon(0) - dx / 2;
  const double north = grid->pixel() ? grid->region().N : grid->lat(grid->ny() - 1) + dy / 2;
  double ox = NAN, oy = NAN, px = NAN, py = NAN;
  const std::size_t o = info.find("Origin = (");
  const std::size_t p = info.find("Pixel Size = (");
  ASSERT_NE(o, std::string::npos) << info;
  ASSERT_NE(p, std::string::npos) << info;
  std::sscanf(info.c_str() + o, "Origin = (%lf,%lf)", &ox, &oy);
  std::sscanf(info.c_str() + p, "Pixel Size = (%lf,%lf)", &px, &py);
  EXPECT_NEAR(ox, west, 1e-9);
  EXPECT_NEAR(oy, north, 1e-9);
  EXPECT_NEAR(px, dx, 1e-12);
  EXPECT_NEAR(py, -dy, 1e-12);
}

// GMT holds grids as 32-bit floats: it reads every value as the float nearest to the one
// computed, whether the file holds doubles or floats, compressed or not.
TEST_P(NetcdfGrid, GmtReadsTheValuesExactly) {
  int status = 0;
  run("command -v gmt >/dev/null 2>&1", status);
  if (status != 0) GTEST_SKIP() << "GMT is not installed: gmt grd2xyz not tried";
  const std::string out =
      run("gmt grd2xyz '" + path + "?T_zz' --FORMAT_FLOAT_OUT=%.17g 2>&1", status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream in(out);
  const int position = testing::console_position(Element::T_zz);
  int nodes = 0;
  double x, y, z;
  // Rows north to south, each west to east; 17 digits give the float's value exactly.
  for (int j = grid->ny() - 1; j >= 0; --j)
    for (int i = 0; i < grid->nx(); ++i) {
      ASSERT_TRUE(in >> x >> y >> z) << "node " << i << "," << j << "\n" << out;
      EXPECT_NEAR(x, grid->lon(i), 1e-9);
      EXPECT_NEAR(y, grid->lat(j), 1e-9);
      // GMT makes the repeated column of a global gridline grid (360 = 0 degrees) equal to
      // the first, which the test values are not.
      const bool repeated = grid->global() && !grid->pixel() && i == grid->nx() - 1;
      const float v = static_cast<float>(
          testing::test_value(position, repeated ? grid->lon(0) : grid->lon(i), grid->lat(j)));
      ASSERT_EQ(z, static_cast<double>(v)) << "node " << i << "," << j;
      ++nodes;
    }
  EXPECT_EQ(nodes, grid->nx() * grid->ny());
}

TEST_P(NetcdfGrid, NcdumpReadsIt) {
  int status = 0;
  const std::string out = run("ncdump -h '" + path + "' 2>&1", status);
  if (status != 0 && out.find("not found") != std::string::npos)
    GTEST_SKIP() << "ncdump is not installed";
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find(GetParam().storage.float32 ? "float T_zz(lat, lon)" : "double T_zz(lat, lon)"),
            std::string::npos)
      << out;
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
    NcCase{"g",             "30",    false},
    // Chunks of 16 rows: 41 rows fill two and part of a third.
    NcCase{"-10/10/40/60",  "0.5",   false, {.float32 = true, .deflate = true}},
    NcCase{"g",             "7",     true,  {.float32 = false, .deflate = true}},
    NcCase{"0/3/0/2",       "1",     false, {.float32 = true, .deflate = false}}));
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

// Regression: a full disk was told as "NetCDF: HDF error", and HDF5 then crashed at exit.
// Under a file-size limit (SIGXFSZ ignored, so that writing fails with EFBIG as on a full
// disk) the writer says why, leaves the earlier file and no temporary one.
TEST(NetcdfGridWriter, AFullDiskIsToldWithTheSystemsReason) {
  testing::TempDir dir;
  const std::string path = dir.write("grid.nc", "earlier result");
  const int status = testing::run_in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return testing::child_cannot_limit;
    const GridGeometry grid(parse_region("0/20/0/20"), parse_increment("0.1"), false);
    try {
      NetcdfGridWriter writer(path, grid, parse_element_list("all"), testing::console_layout(grid),
                              testing::test_metadata());
      testing::feed_rows(grid, writer);
      writer.finish();
      return 1;
    } catch (const OutputError& e) {
      return std::string(e.what()) == "cannot write " + path + ": " + std::strerror(EFBIG) ? 0 : 2;
    }
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == testing::child_cannot_limit) GTEST_SKIP() << "no file-size limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_file(path), "earlier result");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace quendrill
