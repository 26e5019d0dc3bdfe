// quendrill-mpi as a user runs it: started by mpirun with 1, 2 and 3 processes (more than
// the machine's cores, --oversubscribe), its grids and point results compared with those
// of quendrill, the one-process program, run with the same arguments in a folder of its
// own. A netCDF grid must hold the same dimensions, variables, attributes and values, bit
// for bit; point results must be the same bytes and the same messages. A process made to
// fail (QUENDRILL_TEST_FAULT) must end the job with a message and a non-zero exit status,
// leaving no temporary file and an earlier result as it was.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::read_file;
using testing::TempDir;

using Result = testing::CommandResult;

// Runs `command ARGS` in `dir` (standard input from the file stdin there, if any).
Result run_in(const TempDir& dir, const std::string& command, const std::string& args,
              const std::string& environment = "") {
  if (!std::filesystem::exists(dir.file("stdin"))) dir.write("stdin", "");
  return testing::run_in_directory(dir, environment + " " + command + " " + args + " <stdin");
}

// quendrill-mpi started by mpirun. OpenMPI keeps allocations to the end of the process
// that a sanitized build's leak check would report as this program's leaks: the check is
// left to the tests of quendrill. No shared-memory copies between processes through ptrace
// (which containers often forbid).
std::string mpirun(int processes) {
  return std::string("ASAN_OPTIONS=detect_leaks=0 OMPI_MCA_btl_vader_single_copy_mechanism=none ") +
         QUENDRILL_MPIEXEC + " -q --allow-run-as-root --oversubscribe -np " +
         std::to_string(processes) + " " + QUENDRILL_MPI_BINARY;
}

// Files in `dir` whose names start with a dot other than the test's own: temporary files.
std::vector<std::string> temporary_files(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name != ".stdout" && name != ".stderr") names.push_back(name);
  }
  return names;
}

// Messages without the times of the summary lines ("..., 0.22 s").
std::string without_times(const std::string& messages) {
  return std::regex_replace(messages, std::regex(", [0-9.]+ s\n"), "\n");
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Everything a netCDF file holds, as text that differs when any bit differs: dimensions,
// and for the file and every variable its attributes (name, type, bytes), then the
// variable's type, dimensions and values (bytes).
std::string netcdf_contents(const std::string& path) {
  int ncid = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) return "cannot open " + path;
  std::ostringstream s;
  int ndims = 0, nvars = 0, natts = 0, format = 0;
  nc_inq(ncid, &ndims, &nvars, &natts, nullptr);
  nc_inq_format(ncid, &format);
  s << "format " << format << "\n";
  for (int d = 0; d < ndims; ++d) {
    char name[NC_MAX_NAME + 1];
    std::size_t len = 0;
    nc_inq_dim(ncid, d, name, &len);
    s << "dim " << name << " " << len << "\n";
  }
  auto attributes = [&](int var, int count) {
    for (int a = 0; a < count; ++a) {
      char name[NC_MAX_NAME + 1];
      nc_type type = 0;
      std::size_t len = 0, size = 0;
      nc_inq_attname(ncid, var, a, name);
      nc_inq_att(ncid, var, name, &type, &len);
      nc_inq_type(ncid, type, nullptr, &size);
      std::string bytes(len * size, '\0');
      nc_get_att(ncid, var, name, bytes.data());
      s << "  att " << name << " type " << type << " [" << bytes << "]\n";
    }
  };
  attributes(NC_GLOBAL, natts);
  for (int v = 0; v < nvars; ++v) {
    char name[NC_MAX_NAME + 1];
    nc_type type = 0;
    int vdims = 0, dims[NC_MAX_VAR_DIMS], vatts = 0;
    nc_inq_var(ncid, v, name, &type, &vdims, dims, &vatts);
    std::size_t size = 0, count = 1;
    nc_inq_type(ncid, type, nullptr, &size);
    s << "var " << name << " type " << type;
    for (int d = 0; d < vdims; ++d) {
      std::size_t len = 0;
      nc_inq_dimlen(ncid, dims[d], &len);
      count *= len;
      s << " dim " << dims[d];
    }
    s << "\n";
    attributes(v, vatts);
    std::string bytes(count * size, '\0');
    if (count > 0) nc_get_var(ncid, v, bytes.data());
    s << "  values [" << bytes << "]\n";
  }
  nc_close(ncid);
  return s.str();
}

// Both programs get the same arguments in folders of their own with the same files, so
// that the command recorded in the grid (history) is the same.
class MpiRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TempDir* dir : {&one_, &many_}) {
      dir->write("m.txt", testing::native_text(testing::synthetic_earth_model(36)));
      dir->write("p.txt", point_file());
    }
  }

  // Points for the exact engine's reuse of Legendre functions: runs of points whose
  // latitudes step by 1e-5 degrees (a run shares one evaluation until it has moved by
  // 3e-5), so that the shares of the processes begin inside runs; and records that cannot
  // be computed, which the leader alone reads and reports.
  static std::string point_file() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(-89, 89), lon(-180, 360), h(-100, 4000);
    std::ostringstream s;
    s.precision(10);
    s << "name lon lat h\n";
    int line = 1;
    for (int run = 0; run < 40; ++run) {
      const double B = lat(random);
      for (int k = 0; k < 17; ++k) {
        ++line;
        if (line % 97 == 0) {
          s << "BAD" << line << " 12 north 0\n";
        } else if (line % 131 == 0) {
          s << "FAR" << line << " 12 95 0\n";
        } else {
          s << "P" << line << " " << lon(random) << " " << B + 1e-5 * k << " " << h(random) << "\n";
        }
      }
    }
    return s.str();
  }

  TempDir one_, many_;
};

// The name of a (case, processes) test: the case's name and _npN.
constexpr auto case_and_processes = [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + "_np" +
         std::to_string(std::get<1>(info.param));
};

struct GridCase {
  const char* name;
  const char* args;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class MpiGrid : public MpiRun, public ::testing::WithParamInterface<std::tuple<GridCase, int>> {};

TEST_P(MpiGrid, IsTheOneProcessGrid) {
  const auto& [grid, processes] = GetParam();
  const std::string args = std::string("grid -m m.txt -o g.nc ") + grid.args;
  const Result one = run_in(one_, QUENDRILL_BINARY, args);
  ASSERT_EQ(one.status, 0) << one.err;
  const Result many = run_in(many_, mpirun(processes), args);
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(without_times(many.err), without_times(one.err));  // the notes, once
  EXPECT_EQ(netcdf_contents(many_.file("g.nc")), netcdf_contents(one_.file("g.nc")));
  EXPECT_TRUE(temporary_files(many_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Grids, MpiGrid,
    ::testing::Combine(
        ::testing::Values(
            GridCase{"RegionalGridline", "-R70/105/20/45 -I30m --height 1000"},
            GridCase{"RegionalPixelAcrossTheDateline", "-R170/190/-40/-20.2 -I20m --pixel"},
            GridCase{"GlobalGridline", "-Rg -I2 --elements height_anomaly_ell,xi,eta,T_zz"},
            GridCase{"GlobalPixel", "-Rd -I2.5 --pixel --max-degree 30"},
            GridCase{"Float32", "-R-10/10/40/60 -I30m --float32"},
            GridCase{"FewerRowsThanProcesses", "-R0/10/0/0.5 -I0.5"}),
        ::testing::Values(1, 2, 3)),
    case_and_processes);

struct ComputeCase {
  const char* name;
  const char* args;
};
void PrintTo(const ComputeCase& c, std::ostream* os) { *os << c.name; }

class MpiCompute : public MpiRun,
                   public ::testing::WithParamInterface<std::tuple<ComputeCase, int>> {};

TEST_P(MpiCompute, IsTheOneProcessResult) {
  const auto& [compute, processes] = GetParam();
  const std::string args = std::string("compute -m m.txt ") + compute.args;
  for (const TempDir* dir : {&one_, &many_}) dir->write("stdin", read_file(dir->file("p.txt")));
  const Result one = run_in(one_, QUENDRILL_BINARY, args);
  ASSERT_EQ(one.status, 0) << one.err;
  const Result many = run_in(many_, mpirun(processes), args);
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(read_file(many_.file("r.out")), read_file(one_.file("r.out")));
  // The skipped records, each told once, and the summary but for its time.
  EXPECT_EQ(without_times(many.err), without_times(one.err));
  EXPECT_EQ(count_of(many.err, ":194: skipped"), 1);
  EXPECT_TRUE(temporary_files(many_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Points, MpiCompute,
    ::testing::Combine(::testing::Values(ComputeCase{"TextExact", "-p p.txt -o r.out"},
                                         ComputeCase{"CsvExact", "-p p.txt -o r.out --format csv"},
                                         ComputeCase{
                                             "CsvFastFromStandardInput",
                                             "-p - -o - --format csv --engine fast --max-degree 30 "
                                             "--threads 1"}),
                       ::testing::Values(1, 2, 3)),
    case_and_processes);

struct FaultCase {
  const char* name;
  const char* fault;  // QUENDRILL_TEST_FAULT
  int processes;
  const char* args;
  const char* output;
  const char* message;  // what standard error must say
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class MpiFault : public MpiRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MpiFault, EndsTheJobAndKeepsTheEarlierResult) {
  const FaultCase& c = GetParam();
  many_.write(c.output, "an earlier result\n");
  const Result r =
      run_in(many_, mpirun(c.processes), c.args, std::string("QUENDRILL_TEST_FAULT=") + c.fault);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(read_file(many_.file(c.output)), "an earlier result\n");
  EXPECT_TRUE(temporary_files(many_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MpiFault,
    ::testing::Values(FaultCase{"GridProcess1Of3", "grid:1", 3, "grid -m m.txt -Rg -I2 -o g.nc",
                                "g.nc", "quendrill: process 1 of 3: fault injected for a test"},
                      FaultCase{"GridLeader", "grid:0", 2, "grid -m m.txt -Rg -I2 -o g.nc", "g.nc",
                                "quendrill: fault injected for a test"},
                      FaultCase{"ComputeProcess2Of3", "compute:2", 3,
                                "compute -m m.txt -p p.txt -o r.txt", "r.txt",
                                "quendrill: process 2 of 3: fault injected for a test"},
                      FaultCase{"ComputeLeader", "compute:0", 3,
                                "compute -m m.txt -p p.txt -o r.txt", "r.txt",
                                "quendrill: fault injected for a test"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MpiRun, AFailureEveryProcessMeetsIsToldOnce) {
  const Result model = run_in(many_, mpirun(3), "grid -m none.gfc -Rg -I2 -o g.nc");
  EXPECT_EQ(model.status, 1);
  EXPECT_EQ(count_of(model.err, "quendrill: "), 1) << model.err;
  EXPECT_NE(model.err.find("none.gfc"), std::string::npos) << model.err;
  const Result usage = run_in(many_, mpirun(3), "grid -m m.txt -Rg -I2 -o g.xyz");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(count_of(usage.err, "quendrill: "), 1) << usage.err;
  EXPECT_EQ(count_of(usage.err, "Usage: "), 1) << usage.err;
  EXPECT_TRUE(temporary_files(many_).empty());
}

}  // namespace
}  // namespace quendrill
