#include <gtest/gtest.h>
#include <netcdf.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.hpp"
#include "cli/ModelOptions.hpp"
#include "cli/ReferenceOptions.hpp"
#include "core/Triangle.hpp"
#include "core/Version.hpp"
#include "engine/PointEngine.hpp"
#include "grid/GridGeometry.hpp"
#include "grid/GridModelKernel.hpp"
#include "grid/GridPipeline.hpp"
#include "support/ModelFixtures.hpp"
#include "support/SyntheticModel.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

// A native model file of degree N: synthetic coefficients with Kaula's spectrum and an
// Earth-like C(2,0). Grid and points load the same file, so they compare like with like.
std::string write_model_file(const testing::TempDir& dir, int N) {
  return dir.write("model.txt", testing::native_text(testing::synthetic_earth_model(N, 3)));
}

// The nodes of an xyz grid file: lon, lat and the nine elements per line.
struct XyzNode {
  double lon, lat;
  std::array<double, 9> values;
};
std::vector<XyzNode> read_xyz(const std::string& path) {
  std::vector<XyzNode> nodes;
  std::istringstream in(testing::read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    XyzNode n{};
    f >> n.lon >> n.lat;
    for (double& v : n.values) f >> v;
    if (f) nodes.push_back(n);
  }
  return nodes;
}

// Runs the program's command line in this process; its messages go to `err`.
int run_cli(const std::vector<std::string>& args, std::string& err) {
  std::vector<const char*> argv{"quendrill"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  ::testing::internal::CaptureStderr();
  const int status = run_command_line(static_cast<int>(argv.size()), argv.data());
  err = ::testing::internal::GetCapturedStderr();
  return status;
}

struct AgreementCase {
  const char* R;
  const char* I;
  bool pixel;
  double H;
};

void PrintTo(const AgreementCase& c, std::ostream* os) {
  *os << "-R" << c.R << " -I" << c.I << (c.pixel ? " pixel" : "") << " H=" << c.H;
}

class GridAgreesWithCompute : public ::testing::TestWithParam<AgreementCase> {};

// The grid command against the fast engine evaluating the same nodes as a point file would
// (one point after the other, each its own row): 1e-9 of the element's largest value.
TEST_P(GridAgreesWithCompute, OnTheSameNodes) {
  const AgreementCase& c = GetParam();
  testing::TempDir dir;
  const std::string model_path = write_model_file(dir, 48);
  const std::string output = dir.file("grid.xyz");
  std::vector<std::string> args{"grid",
                                "-m",
                                model_path,
                                "-R" + std::string(c.R),
                                "-I" + std::string(c.I),
                                "--height",
                                std::to_string(c.H),
                                "-o",
                                output,
                                "--threads",
                                "2"};
  if (c.pixel) args.push_back("--pixel");
  std::string err;
  ASSERT_EQ(run_cli(args, err), 0) << err;
  const std::vector<XyzNode> nodes = read_xyz(output);
  const GridGeometry grid(parse_region(c.R), parse_increment(c.I), c.pixel);
  ASSERT_EQ(nodes.size(), static_cast<std::size_t>(grid.nx()) * grid.ny());

  std::vector<Geodetic> points;
  for (const XyzNode& n : nodes) points.push_back(Geodetic{n.lat, n.lon, c.H});
  std::vector<double> values(points.size() * 9);
  ModelOptionValues model_only;
  model_only.model = model_path;
  make_fast_engine(load_referenced_model(model_only, ReferenceOptionValues{},
                                         {Element::height_anomaly_ell}, true)
                       .model,
                   console_elements())
      ->compute(points, values);
  for (int e = 0; e < 9; ++e) {
    double scale = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
      scale = std::max(scale, std::fabs(values[9 * k + e]));
    if (e == 8) scale = std::max(scale, 1e-3);  // the trace is zero but for rounding
    for (std::size_t k = 0; k < nodes.size(); ++k)
      ASSERT_NEAR(nodes[k].values[e], values[9 * k + e], 1e-9 * scale)
          << "element " << e << " at " << nodes[k].lon << " " << nodes[k].lat;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Grids, GridAgreesWithCompute, ::testing::Values(
    AgreementCase{"g",                "10",     false, 0},     // FFT, orders folded, both poles
    AgreementCase{"-180/180/-90/90",  "2.5",    true,  500},   // FFT, L = 144 >= 2N+1
    AgreementCase{"170/190/-20/-10",  "1/2",    true,  0},     // regional across the dateline
    AgreementCase{"170/-170/-20/-10", "1/2",    false, 0},     // the same, east below west
    AgreementCase{"350/10/40/50",     "2",      true,  0},     // across the zero meridian
    AgreementCase{"-20/35/40/70",     "1.5/2",  false, 3000},  // regional, -180..180
    AgreementCase{"300/350/-5/5",     "30m",    false, 0}));   // regional in 0..360
// clang-format on

// Degree 360 with the exact engine (Belikov's recursion, another algorithm) as reference,
// within the agreement of the two engines: 1e-8 m, 1e-6 mGal, 1e-7 arcsec, 1e-6 E.
TEST(GridAtDegree360, AgreesWithTheExactEngine) {
  constexpr double agreement[9] = {1e-8, 1e-6, 1e-6, 1e-7, 1e-7, 1e-6, 1e-6, 1e-6, 1e-6};
  const ReducedModel model = make_synthetic_model(360, 5);
  for (const auto& [R, I] : {std::pair{"0/360/-80/80", "40/20"}, {"100/130/20/45", "10/5"}}) {
    const GridGeometry grid(parse_region(R), parse_increment(I), false);
    struct Keep final : GridSink {
      std::vector<std::pair<int, std::vector<double>>> rows;
      void write_row(int j, std::span<const double> v) override {
        rows.emplace_back(j, std::vector<double>(v.begin(), v.end()));
      }
      void finish() override {}
    } keep;
    GridSink* sinks[] = {&keep};
    compute_grid(grid, *make_model_row_kernel(model, 120, console_elements()), sinks, 2);
    auto exact = make_exact_engine(model, console_elements());
    for (const auto& [j, values] : keep.rows)
      for (int i = 0; i < grid.nx(); ++i) {
        const Geodetic point{grid.lat(j), grid.lon(i), 120};
        std::array<double, 9> G{};
        exact->compute(std::span(&point, 1), G);
        for (int e = 0; e < 9; ++e)
          EXPECT_NEAR(values[static_cast<std::size_t>(e) * grid.nx() + i], G[e], agreement[e])
              << R << " element " << e << " at " << grid.lon(i) << " " << grid.lat(j);
      }
  }
}

// The grid file records the program and its version (source) and, as NCO records a
// command, the version and the command line (history).
TEST(GridCommand, TheGridFileNamesTheProgramItsVersionAndTheCommand) {
  testing::TempDir dir;
  const std::string nc = dir.file("g.nc");
  const std::string model = write_model_file(dir, 6);
  std::string err;
  ASSERT_EQ(run_cli({"grid", "-m", model, "-Rg", "-I30", "-G", nc, "-q"}, err), 0) << err;
  int ncid = 0;
  ASSERT_EQ(nc_open(nc.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  const auto text = [ncid](const char* name) {
    std::size_t length = 0;
    if (nc_inq_attlen(ncid, NC_GLOBAL, name, &length) != NC_NOERR) return std::string("(none)");
    std::string s(length, '\0');
    nc_get_att_text(ncid, NC_GLOBAL, name, s.data());
    return s;
  };
  const std::string version(version_text());
  EXPECT_EQ(text("source"), version + ", grid: spherical harmonic synthesis");
  EXPECT_EQ(text("history"),
            version + ": quendrill grid -m " + model + " -Rg -I30 -G " + nc + " -q");
  nc_close(ncid);
}

TEST(GridCommand, WritesANetcdfGridAndItsMap) {
  testing::TempDir dir;
  const std::string nc = dir.file("geoid.nc");
  const std::string pdf = dir.file("geoid.pdf");
  std::string err;
  ASSERT_EQ(run_cli({"grid",
                     "-m",
                     write_model_file(dir, 24),
                     "-Rg",
                     "-I5",
                     "-G",
                     nc,
                     "--elements",
                     "zeta,anomaly",
                     "--pdf",
                     pdf,
                     "--map-element",
                     "zeta",
                     "--projection",
                     "mollweide",
                     "--range",
                     "-30/30",
                     "--cmap",
                     "viridis",
                     "--title",
                     "T",
                     "--width",
                     "10"},
                    err),
            0)
      << err;
  EXPECT_EQ(err.rfind("quendrill: 73 x 37 nodes computed and drawn, ", 0), 0u) << err;
  int ncid = 0, nvars = 0, degree = 0;
  ASSERT_EQ(nc_open(nc.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  nc_inq_nvars(ncid, &nvars);
  nc_get_att_int(ncid, NC_GLOBAL, "max_degree", &degree);
  nc_close(ncid);
  EXPECT_EQ(nvars, 5);  // lat, lon, crs, zeta, anomaly
  EXPECT_EQ(degree, 24);
  EXPECT_EQ(testing::read_file(pdf).substr(0, 5), "%PDF-");
}

// Each map in the format its option and its name say, the suffix in any case.
TEST(GridCommand, DrawsEachMapInTheFormatOfItsName) {
  testing::TempDir dir;
  const std::string png = dir.file("map.PNG"), pdf = dir.file("map.Pdf");
  std::string err;
  ASSERT_EQ(run_cli({"grid", "-m", write_model_file(dir, 8), "-Rg", "-I30", "--png", png, "--pdf",
                     pdf, "-q"},
                    err),
            0)
      << err;
  EXPECT_EQ(testing::read_file(png).substr(0, 4), "\x89PNG");
  EXPECT_EQ(testing::read_file(pdf).substr(0, 5), "%PDF-");
}

// GMT's short options: -G for the grid file, -r for pixel registration, -q for silence
// (nothing on standard error but errors).
TEST(GridCommand, TakesGmtsShortOptions) {
  testing::TempDir dir;
  const std::string model = write_model_file(dir, 8);
  std::string err;
  ASSERT_EQ(
      run_cli({"grid", "-m", model, "-R0/10/0/10", "-I5", "-r", "-G", dir.file("a.xyz"), "-q"},
              err),
      0);
  EXPECT_EQ(err, "");
  ASSERT_EQ(
      run_cli({"grid", "-m", model, "-R0/10/0/10", "-I5", "--pixel", "-o", dir.file("b.xyz")}, err),
      0);
  EXPECT_EQ(err.rfind("quendrill: 2 x 2 nodes computed, ", 0), 0u) << err;  // pixel: 2 x 2
  EXPECT_EQ(testing::read_file(dir.file("a.xyz")), testing::read_file(dir.file("b.xyz")));
  EXPECT_EQ(read_xyz(dir.file("a.xyz")).front().lon, 2.5);
}

// -R<file.nc> takes the region, the spacing and the registration of a grid written before,
// so the nodes are the same as those of the command that wrote it.
TEST(GridCommand, TakesTheRegionOfAGrid) {
  testing::TempDir dir;
  const std::string model = write_model_file(dir, 8);
  std::string err;
  for (const bool pixel : {false, true}) {
    const std::string nc = dir.file("a.nc"), direct = dir.file("direct.xyz");
    std::vector<std::string> args{"grid",    "-m", model,  "-R0/10/-5/5",
                                  "-I2.5/1", "-G", direct, "-q"};
    if (pixel) args.push_back("-r");
    ASSERT_EQ(run_cli(args, err), 0) << err;
    args[6] = nc;
    ASSERT_EQ(run_cli(args, err), 0) << err;
    const std::string from_grid = dir.file("from_grid.xyz");
    ASSERT_EQ(run_cli({"grid", "-m", model, "-R" + nc, "-G", from_grid, "-q"}, err), 0) << err;
    EXPECT_EQ(testing::read_file(from_grid), testing::read_file(direct)) << "pixel " << pixel;
    EXPECT_EQ(read_xyz(from_grid).front().lon, pixel ? 1.25 : 0.0);
    // -I replaces the spacing.
    ASSERT_EQ(run_cli({"grid", "-m", model, "-R" + nc, "-I5", "-G", from_grid}, err), 0) << err;
    EXPECT_EQ(err.rfind(pixel ? "quendrill: 2 x 2 nodes" : "quendrill: 3 x 3 nodes", 0), 0u) << err;
  }
}

// -R...+r gives the region as GMT reads it then: by its lower-left and upper-right corners,
// west/south/east/north. It is the same box as west/east/south/north, with the same
// registration; +r on a grid file is refused.
TEST(GridCommand, PlusRGivesTheRegionByItsCorners) {
  testing::TempDir dir;
  const std::string model = write_model_file(dir, 8);
  std::string err;
  ASSERT_EQ(
      run_cli({"grid", "-m", model, "-R0/10/-5/5", "-I2.5/1", "-G", dir.file("a.xyz"), "-q"}, err),
      0)
      << err;
  ASSERT_EQ(
      run_cli({"grid", "-m", model, "-R0/-5/10/5+r", "-I2.5/1", "-G", dir.file("b.xyz"), "-q"},
              err),
      0)
      << err;
  EXPECT_EQ(testing::read_file(dir.file("a.xyz")), testing::read_file(dir.file("b.xyz")));
  ASSERT_EQ(
      run_cli({"grid", "-m", model, "-R0/10/-5/5", "-I2.5/1", "-G", dir.file("a.nc"), "-q"}, err),
      0)
      << err;
  EXPECT_EQ(
      run_cli({"grid", "-m", model, "-R" + dir.file("a.nc") + "+r", "-G", dir.file("c.xyz")}, err),
      2)
      << err;
  EXPECT_NE(err.find("corners"), std::string::npos) << err;
}

// A grid as GMT writes it: coordinates x and y, no node_offset, the registration told by
// the actual_range of the coordinates (the cell edges for pixel registration); one whose
// nodes are not evenly spaced is refused.
TEST(GridCommand, TakesTheRegionOfAGmtGrid) {
  testing::TempDir dir;
  const std::string model = write_model_file(dir, 8);
  const auto write_grid = [&](const std::string& name, std::vector<double> x, std::vector<double> y,
                              std::array<double, 4> range) {
    const std::string path = dir.file(name);
    int ncid = 0, xd = 0, yd = 0, xv = 0, yv = 0;
    EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    nc_def_dim(ncid, "x", x.size(), &xd);
    nc_def_dim(ncid, "y", y.size(), &yd);
    nc_def_var(ncid, "x", NC_DOUBLE, 1, &xd, &xv);
    nc_def_var(ncid, "y", NC_DOUBLE, 1, &yd, &yv);
    nc_put_att_double(ncid, xv, "actual_range", NC_DOUBLE, 2, range.data());
    nc_put_att_double(ncid, yv, "actual_range", NC_DOUBLE, 2, range.data() + 2);
    nc_enddef(ncid);
    nc_put_var_double(ncid, xv, x.data());
    nc_put_var_double(ncid, yv, y.data());
    nc_close(ncid);
    return path;
  };
  const std::string pixel =
      write_grid("pixel.grd", {20.5, 21.5, 22.5}, {40.5, 41.5}, {20, 23, 40, 42});
  const std::string uneven = write_grid("uneven.grd", {20, 21, 23}, {40, 41}, {20, 23, 40, 41});
  std::string err;
  const std::string out = dir.file("g.xyz");
  ASSERT_EQ(run_cli({"grid", "-m", model, "-R" + pixel, "-G", out}, err), 0) << err;
  EXPECT_EQ(err.rfind("quendrill: 3 x 2 nodes", 0), 0u) << err;
  const std::vector<XyzNode> nodes = read_xyz(out);
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes.front().lon, 20.5);
  EXPECT_EQ(nodes.front().lat, 41.5);
  EXPECT_NE(testing::read_file(out).find("# registration: pixel (nodes at the centres of the "
                                         "cells), region 20/23/40/42, increments 1/1 degrees\n"),
            std::string::npos);
  EXPECT_EQ(run_cli({"grid", "-m", model, "-R" + uneven, "-G", out}, err), 1);
  EXPECT_NE(err.find("the values of x are not evenly spaced (at 21)"), std::string::npos) << err;
}

// The xyz text names the model and the registration in comments; --no-header leaves every
// comment out: rows of the same fields, north to south, each west to east at one spacing,
// as GDAL's XYZ driver reads them.
TEST(GridCommand, XyzNamesTheModelOrIsPlainWithNoHeader) {
  testing::TempDir dir;
  const std::string model = write_model_file(dir, 8);
  std::string err;
  const std::string commented = dir.file("c.xyz"), plain = dir.file("p.xyz");
  ASSERT_EQ(run_cli({"grid", "-m", model, "-R0/3/0/2", "-I1", "-G", commented, "-q"}, err), 0);
  const std::string text = testing::read_file(commented);
  EXPECT_EQ(text.rfind("# model: model.txt, degree 8\n"
                       "# registration: gridline (nodes on the region's edges), region "
                       "0/3/0/2, increments 1/1 degrees\n",
                       0),
            0u)
      << text;
  ASSERT_EQ(run_cli({"grid", "-m", model, "-R0/3/0/2", "-I1", "-G", plain, "-q", "--no-header",
                     "--elements", "zeta"},
                    err),
            0)
      << err;
  std::istringstream in(testing::read_file(plain));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    double lon = 0, lat = 0, zeta = 0;
    ASSERT_TRUE(f >> lon >> lat >> zeta) << line;
    EXPECT_TRUE((f >> std::ws).eof()) << line;
    EXPECT_EQ(lon, lines % 4) << line;
    EXPECT_EQ(lat, 2 - lines / 4) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 12);
}

struct StatusCase {
  const char* name;
  std::vector<std::string> args;  // after "grid"; MODEL and OUT are replaced
  int status;
  const char* message;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class GridCommandStatus : public ::testing::TestWithParam<StatusCase> {};

// Through the command line as the program registers it: exit status, message, and no
// output file left behind by a failed run.
TEST_P(GridCommandStatus, ExitsWithStatusAndMessage) {
  const StatusCase& c = GetParam();
  testing::TempDir dir;
  const std::string model = write_model_file(dir, 8);
  std::vector<std::string> args = {"grid"};
  for (std::string a : c.args) {
    if (a == "MODEL") a = model;
    if (a == "-RMODEL") a = "-R" + model;
    if (a == "NOTMODEL") a = dir.write("points.txt", "name lon lat h\nP1 116 40 0\n");
    if (a.rfind("OUT", 0) == 0) a = dir.file(a.substr(3));
    args.push_back(a);
  }
  std::string err;
  const int status = run_cli(args, err);
  EXPECT_EQ(status, c.status) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  if (c.status != 0) {
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
      EXPECT_TRUE(f.path().filename() == "model.txt" || f.path().filename() == "points.txt")
          << f.path() << " left behind";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, GridCommandStatus, ::testing::Values(
    StatusCase{"Done",           {"-m", "MODEL", "-R", "0/10/0/10", "-I", "5", "-o", "OUTg.nc"}, 0, ""},
    StatusCase{"BadRegion",      {"-m", "MODEL", "-R", "10/10/0/10", "-I", "5", "-o", "OUTg.nc"}, 2,
               "-R: west and east are the same meridian"},
    StatusCase{"BadElement",     {"-m", "MODEL", "-Rg", "-I5", "--elements", "zeta,geoidd", "-o", "OUTg.nc"}, 2,
               "unknown element 'geoidd'"},
    StatusCase{"UnknownFormat",  {"-m", "MODEL", "-Rg", "-I5", "-o", "OUTg.tif"}, 2, "--format"},
    StatusCase{"NetcdfToStdout", {"-m", "MODEL", "-Rg", "-I5", "--format", "nc"}, 2, "needs a file name"},
    StatusCase{"MapElementAlone",{"-m", "MODEL", "-Rg", "-I5", "-o", "OUTg.nc", "--map-element", "xi"}, 2,
               "--map-element needs a map: --png or --pdf"},
    StatusCase{"CmapAlone",      {"-m", "MODEL", "-Rg", "-I5", "-o", "OUTg.nc", "--cmap", "polar"}, 2,
               "--cmap needs a map: --png or --pdf"},
    StatusCase{"MisspeltElement",{"-m", "MODEL", "-Rg", "-I5", "--elements", "zeta,gravty_anomaly_sa", "-o", "OUTg.nc"}, 2,
               "unknown element 'gravty_anomaly_sa' (did you mean 'gravity_anomaly_sa'?)"},
    StatusCase{"BadRange",       {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.png", "--range", "5"}, 2,
               "--range: expected LOW/HIGH, e.g. -50/50, got '5'"},
    StatusCase{"ReversedRange",  {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.png", "--range", "5/-5"}, 2,
               "--range: the low end must be below the high end"},
    StatusCase{"BadProjection",  {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.png", "--projection", "robinsn"}, 2,
               "unknown projection 'robinsn' (did you mean 'robinson'?)"},
    StatusCase{"BadCmap",        {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.png", "--cmap", "nosuch"}, 2,
               "--cmap nosuch: GMT knows no such colour map"},
    StatusCase{"CmapNotAPalette",{"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.png", "--cmap", "NOTMODEL"}, 2,
               "points.txt: not a GMT colour palette table (no line 'z colour z colour')"},
    StatusCase{"BadWidth",       {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.png", "--width", "500"}, 2,
               "--width: expected the map's width in cm (2 ... 100)"},
    StatusCase{"EmptyOutput",    {"-m", "MODEL", "-Rg", "-I5", "-G", ""}, 2,
               "-G/-o: the file name is empty (- writes standard output)"},
    StatusCase{"EmptyPng",       {"-m", "MODEL", "-Rg", "-I5", "--png", ""}, 2,
               "--png: the file name is empty"},
    StatusCase{"PngNamedPdf",    {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.pdf"}, 2,
               "g.pdf: the file name ends in .pdf; use --pdf "},
    StatusCase{"PdfNamedPng",    {"-m", "MODEL", "-Rg", "-I5", "--png", "OUTa.png", "--pdf", "OUTb.PNG"}, 2,
               "b.PNG: the file name ends in .png; use --png "},
    StatusCase{"UnknownMapSuffix",{"-m", "MODEL", "-Rg", "-I5", "--png", "OUTg.jpg"}, 2,
               "g.jpg: quendrill writes no .jpg maps; a map is .png (--png) or .pdf (--pdf)"},
    StatusCase{"MapWithoutSuffix",{"-m", "MODEL", "-Rg", "-I5", "--pdf", "OUTmap"}, 2,
               "map: the file name has no suffix; a map is .png (--png) or .pdf (--pdf)"},
    StatusCase{"MissingMapFolder",{"-m", "MODEL", "-Rg", "-I5", "--png", "OUTno/g.png"}, 1, "cannot create"},
    StatusCase{"MissingModel",   {"-m", "OUTnone.txt", "-Rg", "-I5", "-o", "OUTg.nc"}, 1,
               "cannot open: No such file or directory"},
    StatusCase{"NotAModel",      {"-m", "NOTMODEL", "-Rg", "-I5", "-o", "OUTg.xyz"}, 1,
               "unknown model format"},
    StatusCase{"MissingFolder",  {"-m", "MODEL", "-Rg", "-I5", "-o", "OUTno/g.nc"}, 1, "cannot create"},
    StatusCase{"NoIncrement",    {"-m", "MODEL", "-R0/10/0/10", "-o", "OUTg.nc"}, 2, "-I/--increment is required"},
    StatusCase{"NoHeaderNetcdf", {"-m", "MODEL", "-Rg", "-I5", "--no-header", "-o", "OUTg.nc"}, 2,
               "--no-header applies to xyz grids only"},
    StatusCase{"NoHeaderNine",   {"-m", "MODEL", "-Rg", "-I5", "--no-header", "-o", "OUTg.xyz"}, 2,
               "--no-header writes plain xyz, lon lat and one value"},
    StatusCase{"MissingGrid",    {"-m", "MODEL", "-ROUTnone.nc", "-o", "OUTg.xyz"}, 1, "not a netCDF grid"},
    StatusCase{"RegionNotAGrid", {"-m", "MODEL", "-RMODEL", "-o", "OUTg.xyz"}, 1, "not a netCDF grid"},
    StatusCase{"MalformedDms",   {"-m", "MODEL", "-R0/10/0/52:61N", "-I5", "-o", "OUTg.xyz"}, 2,
               "-R: north '52:61N' is not a latitude: 61 minutes"}));
// clang-format on

}  // namespace
}  // namespace quendrill
