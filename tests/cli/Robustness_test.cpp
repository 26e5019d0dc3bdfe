// The program under conditions a hostile but fair user creates: threads the system
// refuses, signals in the middle of a write, full disks, outputs that name an input. Each
// run is the built program in a child process with its limits; the exit status, the one
// message and the files left behind are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::read_file;
using testing::TempDir;

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended the program
  std::string out, err;
};

int exit_code(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// `quendrill ARGS...` in `dir` with `input` on standard input; `setup` runs in the child.
Outcome run(const TempDir& dir, std::vector<std::string> args, const std::string& input = "",
            const std::function<bool()>& setup = {}) {
  dir.write(".stdin", input);
  args.insert(args.begin(), QUENDRILL_BINARY);
  testing::ChildProgram child(dir.path().string(), args, setup);
  const int status = child.wait();
  return {exit_code(status), read_file(dir.file(".stdout")), read_file(dir.file(".stderr"))};
}

// Files of the folder whose names start with '.' other than the runner's own: the
// temporary files of outputs.
std::vector<std::string> litter(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name != ".stdin" && name != ".stdout" && name != ".stderr")
      names.push_back(name);
  }
  return names;
}

const char* const points =
    "name lon lat h\n"
    "P1 116 40 0\n"
    "P2 -70.5 -33.4 520\n"
    "P3 15 78.2 30\n";

class Robustness : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child may run as the user nobody: the folder is open to every user.
    ::chmod(dir_.path().c_str(), 0777);
    dir_.write("m.txt", testing::native_text(testing::synthetic_earth_model(36)));
    dir_.write("p.txt", points);
    std::string many = "name lon lat h\n";
    for (int k = 0; k < 20000; ++k) many += "P " + std::to_string(k % 360) + " 10 0\n";
    dir_.write("many.txt", many);
    testing::write_gzip(
        dir_.file("m.gfc.gz"),
        testing::gfc_text(testing::synthetic_earth_model(36), "3.986004415e14", "6378136.3", 36));
    for (const char* name : {"m.txt", "p.txt", "m.gfc.gz", "many.txt"})
      ::chmod(dir_.file(name).c_str(), 0644);
  }
  TempDir dir_;
};

struct ThreadCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input (the dialogue's answers)
  int more;           // threads the system grants beyond the main one
  std::string output;
  std::string message;  // beginning of the line on standard error ("" for the dialogue)
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

class ThreadsRefused : public Robustness, public ::testing::WithParamInterface<ThreadCase> {};

// Regression: under `ulimit -u` compute aborted with an uncaught std::system_error (exit
// status 134) and grid called std::terminate, leaving its temporary file. Every command
// now says which thread could not start and exits with status 1; an earlier output stays
// as it was and no temporary file is left.
TEST_P(ThreadsRefused, OneMessageExitStatusOneAndNoLitter) {
  const ThreadCase& c = GetParam();
  const std::string earlier = "an earlier result\n";
  if (!c.output.empty()) {
    dir_.write(c.output, earlier);
    ::chmod(dir_.file(c.output).c_str(), 0666);
  }
  const Outcome r = run(dir_, c.args, c.input, [&] {
    // In the sanitizer build LeakSanitizer starts a thread of its own at exit, which the
    // limit would refuse; leaks on these paths are left to the other tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    return testing::limit_new_threads(c.more);
  });
  if (r.status == testing::child_cannot_limit) GTEST_SKIP() << "no thread limit here";
  EXPECT_EQ(r.status, 1) << r.err;
  if (!c.message.empty()) {
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  if (!c.output.empty()) {
    EXPECT_EQ(read_file(dir_.file(c.output)), earlier);
  }
  EXPECT_EQ(litter(dir_), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, ThreadsRefused, ::testing::Values(
    ThreadCase{"ComputeExact", {"compute", "-m", "m.txt", "-p", "p.txt", "-o", "out.txt",
               "--threads", "8"}, "", 2, "out.txt", "quendrill: cannot start thread "},
    ThreadCase{"ComputePipeline", {"compute", "-m", "m.txt", "-p", "p.txt", "-o", "out.txt",
               "--threads", "1"}, "", 0, "out.txt", "quendrill: cannot start the thread that "},
    ThreadCase{"ComputeFast", {"compute", "-m", "m.txt", "-p", "p.txt", "-o", "out.csv",
               "--format", "csv", "--engine", "fast", "--threads", "200"}, "", 3, "out.csv",
               "quendrill: cannot start thread "},
    // Rows enough for more row threads than the system grants.
    ThreadCase{"GridNetcdf", {"grid", "-m", "m.txt", "-R0/10/0/40", "-I0.25", "-o", "g.nc",
               "--threads", "8"}, "", 2, "g.nc", "quendrill: cannot start row thread "},
    ThreadCase{"GridXyzAndMap", {"grid", "-m", "m.txt", "-R0/10/0/10", "-I0.25", "-o", "g.xyz",
               "--png", "g.png", "--threads", "8"}, "", 0, "g.xyz",
               "quendrill: cannot start row thread "},
    // The dialogue tells it with its out-of-memory message and writes no output.txt.
    ThreadCase{"Dialogue", {}, "m.txt\np.txt\n0\n", 0, "output.txt", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Reading a model needs no thread of its own: the text (a gzip file too) is read on the
// calling thread and its records are parsed in pieces by as many threads as the system
// grants, by the calling thread alone when it grants none. The model (about 2 MB of
// text) is large enough to be parsed in pieces.
TEST_F(Robustness, ModelIsReadOnTheCallingThreadWhenNoOtherStarts) {
  testing::write_gzip(
      dir_.file("big.gfc.gz"),
      testing::gfc_text(testing::synthetic_earth_model(200), "3.986004415e14", "6378136.3", 200));
  ::chmod(dir_.file("big.gfc.gz").c_str(), 0644);
  const Outcome free = run(dir_, {"info", "-m", "big.gfc.gz"});
  ASSERT_EQ(free.status, 0) << free.err;
  const Outcome r = run(dir_, {"info", "-m", "big.gfc.gz"}, "", [] {
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    return testing::limit_new_threads(0);
  });
  if (r.status == testing::child_cannot_limit) GTEST_SKIP() << "no thread limit here";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, free.out);
  EXPECT_EQ(litter(dir_), std::vector<std::string>{});
}

struct OverwriteCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
  std::string input = {};  // standard input, the runner's file .stdin
};

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class OutputOverInput : public Robustness, public ::testing::WithParamInterface<OverwriteCase> {};

// Regression: `-o` equal to `-p` or `-m`, or to the file the shell opened as standard input
// (`-o p.txt < p.txt`), replaced the input with the results, exit status 0. Any output that
// is the same file as an input (also through a link or "..") is a usage error found before
// any work, and the inputs stay as they were.
TEST_P(OutputOverInput, IsAUsageErrorAndTheInputsStay) {
  const OverwriteCase& c = GetParam();
  std::filesystem::create_directory(dir_.path() / "sub");
  std::filesystem::create_symlink("m.txt", dir_.path() / "model-link.txt");
  const std::string model = read_file(dir_.file("m.txt"));
  const Outcome r = run(dir_, c.args, c.input);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("quendrill: " + c.message + "\n", 0), 0u) << r.err;
  EXPECT_EQ(read_file(dir_.file("m.txt")), model);
  EXPECT_EQ(read_file(dir_.file("p.txt")), points);
  EXPECT_EQ(read_file(dir_.file(".stdin")), c.input);
  EXPECT_EQ(litter(dir_), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, OutputOverInput, ::testing::Values(
    OverwriteCase{"ComputePoints", {"compute", "-m", "m.txt", "-p", "p.txt", "-o", "p.txt"},
                  "-o p.txt is the same file as -p p.txt: quendrill does not write over its inputs"},
    OverwriteCase{"ComputeStandardInput", {"compute", "-m", "m.txt", "-o", ".stdin"},
                  "-o .stdin is the same file as standard input: quendrill does not write over "
                  "its inputs", points},
    OverwriteCase{"ComputeStandardInputByDash", {"compute", "-m", "m.txt", "-p", "-", "-o",
                  "sub/../.stdin"}, "-o sub/../.stdin is the same file as standard input: "
                  "quendrill does not write over its inputs", points},
    OverwriteCase{"ComputeModelThroughDotDot", {"compute", "-m", "m.txt", "-p", "p.txt", "-o",
                  "sub/../m.txt"}, "-o sub/../m.txt is the same file as -m m.txt: quendrill does "
                  "not write over its inputs"},
    OverwriteCase{"ComputeModelThroughLink", {"compute", "-m", "m.txt", "-p", "p.txt", "-o",
                  "model-link.txt", "--format", "csv"}, "-o model-link.txt is the same file as "
                  "-m m.txt: quendrill does not write over its inputs"},
    OverwriteCase{"GridModel", {"grid", "-m", "m.txt", "-R0/1/0/1", "-I1", "-o", "m.txt",
                  "--format", "xyz"}, "-o m.txt is the same file as -m m.txt: quendrill does "
                  "not write over its inputs"},
    OverwriteCase{"GridMap", {"grid", "-m", "model-link.txt", "-R0/1/0/1", "-I1", "--png",
                  "m.txt"}, "--png m.txt is the same file as -m model-link.txt: quendrill does "
                  "not write over its inputs"},
    OverwriteCase{"GridMapAndGrid", {"grid", "-m", "m.txt", "-R0/1/0/1", "-I1", "-o", "g.nc",
                  "--png", "g.nc"}, "-o g.nc and --png g.nc name the same file"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Regression: a 0600 result became 0644 when it was replaced.
TEST_F(Robustness, AReplacedResultKeepsItsPermissionBits) {
  const std::string out = dir_.write("out.txt", "earlier\n");
  ::chmod(out.c_str(), 0600);
  const Outcome r = run(dir_, {"compute", "-m", "m.txt", "-p", "p.txt", "-o", "out.txt", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_file(out), "earlier\n");
  struct stat st {};
  ::stat(out.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct SignalCase {
  const char* name;
  int signal_number;
  std::string output;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringAGrid : public Robustness, public ::testing::WithParamInterface<SignalCase> {};

// Regression: SIGINT, SIGTERM, SIGHUP and SIGXFSZ left the temporary file of the output (2.2
// GB for a global netCDF grid). The signal reaches the program while it writes a large
// grid; it ends by that signal (exit status 128 + N in a shell), its temporary file is
// gone and the earlier grid is as it was.
TEST_P(SignalDuringAGrid, LeavesNoTemporaryFileAndTheEarlierGrid) {
  const SignalCase& c = GetParam();
  const std::string earlier = dir_.write(c.output, "the earlier grid");
  dir_.write(".stdin", "");
  testing::ChildProgram child(dir_.path().string(),
                              {QUENDRILL_BINARY, "grid", "-m", "m.txt", "-Rg", "-I0.1", "-o",
                               c.output, "--elements", "zeta,dg", "--threads", "1"});
  // The signal comes once the temporary file has grown.
  const bool writing = testing::wait_for(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
          const std::string name = e.path().filename().string();
          if (name.rfind("." + c.output + ".", 0) == 0 && e.file_size() > 100000) return true;
        }
        return false;
      },
      20);
  ASSERT_TRUE(writing && child.running()) << read_file(dir_.file(".stderr"));
  ::kill(child.pid(), c.signal_number);
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.signal_number);
  EXPECT_EQ(read_file(earlier), "the earlier grid");
  EXPECT_EQ(litter(dir_), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringAGrid, ::testing::Values(
    SignalCase{"InterruptNetcdf", SIGINT,  "g.nc"},
    SignalCase{"TerminateNetcdf", SIGTERM, "g.nc"},
    SignalCase{"HangupXyz",       SIGHUP,  "g.xyz"},
    SignalCase{"FileSizeNetcdf",  SIGXFSZ, "g.nc"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct FullDiskCase {
  const char* name;
  std::vector<std::string> args;
  std::string output;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public Robustness, public ::testing::WithParamInterface<FullDiskCase> {};

// Regression: a full disk on netCDF said "NetCDF: HDF error" (and HDF5 then crashed at exit).
// Under a file-size limit with SIGXFSZ ignored, writing fails as on a full disk: every
// writer says so with the system's reason, exit status 1, the earlier file stays.
TEST_P(FullDisk, IsToldWithTheSystemsReason) {
  const FullDiskCase& c = GetParam();
  const std::string earlier = dir_.write(c.output, "earlier");
  const Outcome r = run(dir_, c.args, "", [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200000, 200000};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "quendrill: cannot write " + c.output + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(read_file(earlier), "earlier");
  EXPECT_EQ(litter(dir_), std::vector<std::string>{});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Writers, FullDisk, ::testing::Values(
    FullDiskCase{"Netcdf", {"grid", "-m", "m.txt", "-Rg", "-I0.5", "-o", "g.nc"}, "g.nc"},
    FullDiskCase{"NetcdfDeflate", {"grid", "-m", "m.txt", "-Rg", "-I0.25", "-o", "g.nc",
                 "--deflate"}, "g.nc"},
    FullDiskCase{"Xyz", {"grid", "-m", "m.txt", "-Rg", "-I1", "-o", "g.xyz"}, "g.xyz"},
    FullDiskCase{"ComputeText", {"compute", "-m", "m.txt", "-p", "many.txt", "-o", "out.txt",
                 "-q"}, "out.txt"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// An empty output name is a usage error that says so (it used to be "cannot write " with no
// reason).
TEST_F(Robustness, AnEmptyOutputNameIsToldAsSuch) {
  const Outcome r = run(dir_, {"compute", "-m", "m.txt", "-p", "p.txt", "-o", ""});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err.rfind("quendrill: -o/--output: the file name is empty (- writes standard output)\n", 0),
      0u)
      << r.err;
}

// Regression: grid --max-degree 2147483647 with a native model overflowed int in the size
// of the coefficient arrays (UBSan, triangle_alloc). The degree is refused as a usage
// error before any size is formed, in both commands that take it.
TEST_F(Robustness, TheLargestIntDegreeIsAUsageError) {
  for (const char* command : {"grid", "compute"}) {
    std::vector<std::string> args = {command, "-m", "m.txt", "--max-degree", "2147483647"};
    if (args[0] == "grid") {
      args.insert(args.end(), {"-Rg", "-I10", "-o", "g.xyz"});
    } else {
      args.insert(args.end(), {"-p", "p.txt", "-o", "out.txt"});
    }
    const Outcome r = run(dir_, args);
    EXPECT_EQ(r.status, 2) << command << ": " << r.err;
    EXPECT_EQ(r.err.rfind("quendrill: --max-degree: ", 0), 0u) << r.err;
    EXPECT_EQ(litter(dir_), std::vector<std::string>{});
  }
}

// Regression: grid -Rg -I0.00004 (4e13 nodes) was not refused. It is refused before the
// model is read, with what was asked and what it would cost; nothing is written.
TEST_F(Robustness, AGridBeyondTheMachineIsRefusedWithItsCost) {
  const Outcome r = run(dir_, {"grid", "-m", "m.txt", "-Rg", "-I0.00004", "-o", "g.nc"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("quendrill: grid of 4.1e13 nodes (9000001 x 4500001, 2.92 PB of values) "
                        "refused: ",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(litter(dir_), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(dir_.file("g.nc")));
}

}  // namespace
}  // namespace quendrill
