// The program under conditions a hostile but fair user creates: threads the system
// refuses, signals in the middle of a write, full disks, outputs that name an input. Each
// run is the built program in a child process with its limits; the exit status, the one
// message and the files left behind are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    testing::write_gzip(
        dir_.file("m.gfc.gz"),
        testing::gfc_text(testing::synthetic_earth_model(36), "3.986004415e14", "6378136.3", 36));
    for (const char* name : {"m.txt", "p.txt", "m.gfc.gz"}) ::chmod(dir_.file(name).c_str(), 0644);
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
  const Outcome r = run(dir_, c.args, c.input, [&] { return testing::limit_new_threads(c.more); });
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
    ThreadCase{"GridNetcdf", {"grid", "-m", "m.txt", "-R0/10/0/10", "-I0.25", "-o", "g.nc",
               "--threads", "8"}, "", 2, "g.nc", "quendrill: cannot start row thread "},
    ThreadCase{"GridXyzAndMap", {"grid", "-m", "m.txt", "-R0/10/0/10", "-I0.25", "-o", "g.xyz",
               "--png", "g.png", "--threads", "8"}, "", 0, "g.xyz",
               "quendrill: cannot start row thread "},
    ThreadCase{"InfoGzip", {"info", "-m", "m.gfc.gz"}, "", 0, "", "quendrill: "},
    // The dialogue tells it with its out-of-memory message and writes no output.txt.
    ThreadCase{"Dialogue", {}, "m.txt\np.txt\n0\n", 0, "output.txt", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace quendrill
