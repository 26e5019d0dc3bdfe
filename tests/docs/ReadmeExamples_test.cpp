// The README's examples as a reader meets them: each code block marked runnable
// (```sh runnable, or ```sh runnable python / mpi for those that need the Python module or
// quendrill-mpi) runs with bash in a fresh folder, with a home folder of its own and the
// built programs first on the PATH, and must succeed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

struct Example {
  int line = 0;       // of the opening fence
  std::string needs;  // "", "python" or "mpi"
  std::string script;
};

// How a failing case names itself: by its place in the README.
void PrintTo(const Example& e, std::ostream* os) { *os << "README.md:" << e.line; }

// The runnable blocks of README.md.
std::vector<Example> runnable_examples() {
  std::vector<Example> examples;
  std::istringstream in(testing::read_file(std::string(QUENDRILL_SOURCE_DIR) + "/README.md"));
  std::string line;
  int line_no = 0;
  Example* open = nullptr;
  bool in_other_block = false;
  while (std::getline(in, line)) {
    ++line_no;
    if (open != nullptr) {
      if (line.rfind("```", 0) == 0) {
        open = nullptr;
      } else {
        open->script += line + "\n";
      }
      continue;
    }
    if (line.rfind("```", 0) != 0) continue;
    if (in_other_block) {
      in_other_block = false;
      continue;
    }
    std::istringstream info(line.substr(3));
    std::string language, mark, needs;
    info >> language >> mark >> needs;
    if (language == "sh" && mark == "runnable") {
      examples.push_back({line_no, needs, ""});
      open = &examples.back();
    } else {
      in_other_block = true;
    }
  }
  return examples;
}

class ReadmeExample : public ::testing::TestWithParam<Example> {};

TEST_P(ReadmeExample, RunsInAnyFolder) {
  const Example& e = GetParam();
  if (e.needs == "python" && !*QUENDRILL_PYTHON_DIR) GTEST_SKIP() << "no Python module built";
  if (e.needs == "mpi" && !QUENDRILL_MPI_BUILT) GTEST_SKIP() << "no quendrill-mpi built";
  ASSERT_TRUE(e.needs.empty() || e.needs == "python" || e.needs == "mpi") << e.needs;
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "home");
  dir.write(".example.sh", e.script);
  std::string env = "env -u QUENDRILL_DATA HOME='" + dir.file("home") + "' PATH='" +
                    QUENDRILL_PROGRAM_DIR + "':\"$PATH\"";
  if (*QUENDRILL_PYTHON_DIR) env += std::string(" PYTHONPATH='") + QUENDRILL_PYTHON_DIR + "'";
  // mpirun as root, as the MPI tests run it.
  env += " OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1";
  // OpenMPI's runtime keeps its allocations past MPI_Finalize; under LeakSanitizer the MPI
  // examples, like the MPI tests, check everything but leaks.
  if (e.needs == "mpi") {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env += std::string(" ASAN_OPTIONS='") + (asan ? asan : "") + ":detect_leaks=0'";
  }
  const testing::CommandResult r =
      testing::run_in_directory(dir, env + " bash -e -o pipefail .example.sh");
  EXPECT_EQ(r.status, 0) << "README.md:" << e.line << ":\n"
                         << e.script << "standard output:\n"
                         << r.out << "standard error:\n"
                         << r.err;
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, ::testing::ValuesIn(runnable_examples()),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return "line_" + std::to_string(info.param.line);
                         });

// The tour shows every command, the dialogue, the Python module and quendrill-mpi by
// examples that run.
TEST(Readme, TheRunnableExamplesShowEveryWayOfRunning) {
  std::string all;
  for (const Example& e : runnable_examples()) all += e.script;
  for (const char* use :
       {"quendrill compute", "quendrill grid", "quendrill info", "quendrill models",
        "quendrill elements", "| quendrill\n", "import quendrill", "quendrill-mpi"})
    EXPECT_NE(all.find(use), std::string::npos) << "no runnable example of '" << use << "'";
}

}  // namespace
}  // namespace quendrill
