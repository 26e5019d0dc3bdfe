// The Debian packages as a user gets them: cpack builds them from this build with their
// dependencies computed, dpkg -x unpacks them into a scratch root, and the program (with
// the model it brings), the Python module and quendrill-mpi run from there and give the
// build's results.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Version.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::TempDir;

// The packages of one cpack run, made once for all the tests of this file.
class DebianPackages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    made_ = testing::run_in_directory(*dir_, std::string(QUENDRILL_CPACK) + " -G DEB --config '" +
                                                 QUENDRILL_BUILD_DIR +
                                                 "/CPackConfig.cmake' -B packages");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(made_.status, 0) << made_.out << made_.err; }

  // The one file packages/NAME_*.deb.
  static std::string package(const std::string& name) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_->path() / "packages")) {
      const std::string file = e.path().filename().string();
      if (file.rfind(name + "_", 0) == 0 && e.path().extension() == ".deb")
        found.push_back(e.path().string());
    }
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? std::string() : found.front();
  }
  static std::string field(const std::string& deb, const std::string& name) {
    const CommandResult r = testing::run_in_directory(
        *dir_, std::string(QUENDRILL_DPKG_DEB) + " -f '" + deb + "' " + name);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
  }
  // Unpacks a package into the scratch root, as dpkg would install it there.
  static void unpack(const std::string& deb) {
    const CommandResult r = testing::run_in_directory(
        *dir_, std::string(QUENDRILL_DPKG_DEB) + " -x '" + deb + "' root");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static std::string root() { return dir_->file("root"); }
  static CommandResult run(const std::string& command) {
    return testing::run_in_directory(*dir_, "env -u QUENDRILL_DATA " + command);
  }

  static TempDir* dir_;
  static CommandResult made_;
};
TempDir* DebianPackages::dir_ = nullptr;
CommandResult DebianPackages::made_;

std::string expected_version() {
  const std::string commit(development_commit());
  if (commit.empty()) return std::string(version_number());
  std::string day(version_date());
  day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
  return std::string(version_number()) + "~git" + day + "." + commit;
}

// The version is the build's; the libraries the program links and the netCDF library it
// opens are dependencies; GMT, which only maps need, is recommended.
TEST_F(DebianPackages, CarryTheVersionAndTheComputedDependencies) {
  const std::string deb = package("quendrill");
  EXPECT_EQ(field(deb, "Package"), "quendrill");
  EXPECT_EQ(field(deb, "Version"), expected_version());
  const std::string depends = field(deb, "Depends");
  for (const char* library :
       {"libc6", "libstdc++6", "libfftw3-double3", "libdeflate0", "zlib1g", "libnetcdf19"})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " not in " << depends;
  EXPECT_NE(field(deb, "Recommends").find("libgmt"), std::string::npos);
  if (*QUENDRILL_PYTHON_PACKAGE) {
    const std::string python = field(package(QUENDRILL_PYTHON_PACKAGE), "Depends");
    EXPECT_NE(python.find("quendrill (= " + expected_version() + ")"), std::string::npos) << python;
    EXPECT_NE(python.find("python3-numpy"), std::string::npos) << python;
  }
  if (*QUENDRILL_MPI_PACKAGE) {
    const std::string mpi = field(package(QUENDRILL_MPI_PACKAGE), "Depends");
    EXPECT_NE(mpi.find("libopenmpi"), std::string::npos) << mpi;
    EXPECT_NE(mpi.find("quendrill (= " + expected_version() + ")"), std::string::npos) << mpi;
  }
}

// Unpacked under a scratch root, the program finds the model the package brings (not the
// source tree's) and computes the stations as the build does, byte for byte; the man
// pages, the data and Debian's copyright file are where they belong.
TEST_F(DebianPackages, TheProgramRunsFromTheUnpackedPackage) {
  unpack(package("quendrill"));
  const std::string data = root() + "/usr/share/quendrill";
  const CommandResult r =
      run("root/usr/bin/quendrill compute --format csv < root/usr/share/quendrill/stations.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("quendrill: no model given (-m): using " + data + "/egm96.gfc.gz\n", 0), 0u)
      << r.err;
  const CommandResult built =
      run(std::string(QUENDRILL_BINARY) + " compute --format csv -m " + QUENDRILL_SOURCE_DIR +
          "/data/egm96.gfc.gz < " + QUENDRILL_SOURCE_DIR + "/data/stations.txt");
  ASSERT_EQ(built.status, 0) << built.err;
  // The same values; only the model's path in the '#' lines differs.
  const auto values = [](const std::string& csv) { return csv.substr(csv.find("\nname,")); };
  EXPECT_EQ(values(r.out), values(built.out));
  EXPECT_EQ(run("root/usr/bin/quendrill --version").out, std::string(version_text()) + "\n");

  std::istringstream pages(QUENDRILL_MAN_PAGES);
  for (std::string page; std::getline(pages, page, ',');)
    EXPECT_TRUE(fs::exists(root() + "/usr/share/man/man1/" + page + ".1.gz")) << page;
  EXPECT_TRUE(fs::exists(root() + "/usr/share/doc/quendrill/copyright"));
  EXPECT_TRUE(fs::exists(data + "/README.md"));
}

// The module, unpacked under the scratch root, imports for Debian's python3 and computes
// the command line's values, bit for bit (both print the shortest decimal of a double).
TEST_F(DebianPackages, ThePythonModuleRunsFromTheUnpackedPackage) {
  if (!*QUENDRILL_PYTHON_PACKAGE) GTEST_SKIP() << "built without the Python module";
  unpack(package("quendrill"));
  unpack(package(QUENDRILL_PYTHON_PACKAGE));
  const std::string site = root() + "/usr/lib/python3/dist-packages";
  const std::string model = root() + "/usr/share/quendrill/egm96.gfc.gz";
  const CommandResult py =
      run("PYTHONPATH='" + site + "' PYTHONDONTWRITEBYTECODE=1 " + QUENDRILL_PYTHON +
          " -c \"import sys, quendrill; print(quendrill.__file__); "
          "print(repr(float(quendrill.Model(sys.argv[1]).compute(40, 116, "
          "0)['gravity_anomaly_sa'])))\" '" +
          model + "'");
  ASSERT_EQ(py.status, 0) << py.err;
  EXPECT_EQ(py.out.rfind(site + "/quendrill/", 0), 0u) << py.out;
  const CommandResult cli =
      run("printf 'lat lon h\\n40 116 0\\n' | root/usr/bin/quendrill compute --format csv -q "
          "--elements gravity_anomaly_sa -m '" +
          model + "'");
  ASSERT_EQ(cli.status, 0) << cli.err;
  const std::string value = cli.out.substr(cli.out.rfind(',') + 1);
  EXPECT_EQ(py.out.substr(py.out.find('\n') + 1), value);
}

// quendrill-mpi, unpacked beside the program, is a job of one process without mpirun and
// gives the program's results.
TEST_F(DebianPackages, QuendrillMpiRunsFromTheUnpackedPackage) {
  if (!*QUENDRILL_MPI_PACKAGE) GTEST_SKIP() << "built without quendrill-mpi";
  unpack(package("quendrill"));
  unpack(package(QUENDRILL_MPI_PACKAGE));
  const std::string stations = " < root/usr/share/quendrill/stations.txt";
  const CommandResult mpi =
      run("OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 "
          "root/usr/bin/quendrill-mpi compute -q" +
          stations);
  ASSERT_EQ(mpi.status, 0) << mpi.err;
  EXPECT_EQ(mpi.out, run("root/usr/bin/quendrill compute -q" + stations).out);
}

}  // namespace
}  // namespace quendrill
