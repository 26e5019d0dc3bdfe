#include "output/AtomicFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/Errors.hpp"
#include "support/ChildProcess.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Names in the folder, sorted: what a run leaves behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t permission_bits(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

bool is_symlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(AtomicFile, ANewFileAppearsOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  AtomicFile out(path);
  ASSERT_TRUE(out.is_open()) << out.failure();
  ASSERT_TRUE(out.write("result\n"));
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(out.commit()) << out.failure();
  EXPECT_EQ(read_file(path), "result\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
  // A new file gets 0666 less the umask, not mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(permission_bits(path), 0666 & ~mask);
}

TEST(AtomicFile, DiscardKeepsTheEarlierFileAndLeavesNothing) {
  TempDir dir;
  const std::string path = dir.write("out.txt", "earlier\n");
  {
    AtomicFile out(path);
    ASSERT_TRUE(out.write("half a result"));
  }  // not committed
  EXPECT_EQ(read_file(path), "earlier\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

// Regression: a 0600 output became 0644 when it was replaced.
TEST(AtomicFile, AReplacedFileKeepsItsPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0604, 0660, 0755}) {
    TempDir dir;
    const std::string path = dir.write("out.txt", "earlier\n");
    ::chmod(path.c_str(), mode);
    AtomicFile out(path);
    ASSERT_TRUE(out.write("new\n"));
    ASSERT_TRUE(out.commit()) << out.failure();
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(permission_bits(path), mode) << std::oct << mode;
  }
}

struct LinkCase {
  const char* name;
  // Files and links made before the run: (link name, where it points) in order; the output
  // is "out", the file finally replaced `target`.
  std::vector<std::pair<std::string, std::string>> links;
  std::string target;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileLinks : public ::testing::TestWithParam<LinkCase> {};

// Regression: an output that was a symbolic link became a regular file. The file it
// leads to is replaced, atomically in that file's folder, and the link stays a link.
TEST_P(AtomicFileLinks, ReplaceTheFileTheLinkLeadsTo) {
  const LinkCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.path() / "data");
  dir.write("data/real.txt", "earlier\n");
  ::chmod(dir.file("data/real.txt").c_str(), 0600);
  for (const auto& [link, to] : c.links) fs::create_symlink(to, dir.path() / link);
  const bool target_existed = fs::exists(dir.path() / c.target);

  AtomicFile out(dir.file("out"));
  ASSERT_TRUE(out.is_open()) << out.failure();
  ASSERT_TRUE(out.write("new\n"));
  ASSERT_TRUE(out.commit()) << out.failure();
  EXPECT_TRUE(is_symlink(dir.file("out")));
  EXPECT_EQ(read_file(dir.file("out")), "new\n");
  EXPECT_EQ(read_file(dir.file(c.target)), "new\n");
  if (target_existed) {
    EXPECT_EQ(permission_bits(dir.file(c.target)), 0600u);
  }
  // No temporary file left beside the link or the target.
  for (const fs::path& folder : {dir.path(), dir.path() / "data"}) {
    for (const std::string& name : names_in(folder))
      EXPECT_NE(name.front(), '.') << (folder / name);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Outputs, AtomicFileLinks, ::testing::Values(
    LinkCase{"Relative",  {{"out", "data/real.txt"}},                       "data/real.txt"},
    LinkCase{"Chain",     {{"l2", "data/real.txt"}, {"out", "l2"}},         "data/real.txt"},
    LinkCase{"LinkInFolder", {{"data/l", "real.txt"}, {"out", "data/l"}},   "data/real.txt"},
    LinkCase{"Dangling",  {{"out", "data/new.txt"}},                        "data/new.txt"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct FailureCase {
  const char* name;
  std::string path;  // under the test's folder, or empty
  bool opens;        // the failure comes at commit()
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AtomicFileFailures : public ::testing::TestWithParam<FailureCase> {};

// Regression: `-o ''` said "cannot write " with no reason. Each failure names the file and
// gives the system's reason.
TEST_P(AtomicFileFailures, SayWhatAndWhy) {
  const FailureCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  const std::string path = c.path.empty() ? "" : dir.file(c.path);
  AtomicFile out(path);
  EXPECT_EQ(out.is_open(), c.opens);
  EXPECT_EQ(out.write("x"), c.opens);
  EXPECT_FALSE(out.commit());
  std::string expected = c.message;
  expected.replace(expected.find("PATH"), 4, c.path.empty() ? "''" : path);
  EXPECT_EQ(out.failure(), expected);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Outputs, AtomicFileFailures, ::testing::Values(
    FailureCase{"EmptyName", "", false,
                "cannot create PATH: " + std::string(std::strerror(ENOENT))},
    FailureCase{"Folder", "folder", true,
                "cannot write PATH: " + std::string(std::strerror(EISDIR))},
    FailureCase{"MissingFolder", "no/such/out.txt", false,
                "cannot create PATH (a temporary file in its folder): " +
                    std::string(std::strerror(ENOENT))}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A FIFO (a pipe of the shell, as in -o >(gzip > x.gz)) cannot be replaced: it is written
// where it is and stays a FIFO.
TEST(AtomicFile, AFifoIsWrittenInPlace) {
  TempDir dir;
  const std::string path = dir.file("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(path); });
  {
    AtomicFile out(path);
    ASSERT_TRUE(out.is_open()) << out.failure();
    EXPECT_TRUE(out.write_by_name().empty());  // no temporary name a library could write
    ASSERT_TRUE(out.write("through the pipe\n"));
    ASSERT_TRUE(out.commit()) << out.failure();
  }
  reader.join();
  EXPECT_EQ(received, "through the pipe\n");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pipe"});
}

// A full disk: under a file-size limit (SIGXFSZ ignored, so that write() fails with EFBIG
// as it fails with ENOSPC on a full disk) the write fails with the system's reason, commit
// fails, and the earlier file stays with no temporary file left.
TEST(AtomicFile, AFailedWriteIsToldWithTheSystemsReason) {
  TempDir dir;
  const std::string path = dir.write("out.txt", "earlier\n");
  const int status = testing::run_in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return testing::child_cannot_limit;
    AtomicFile out(path);
    const std::string block(100000, 'x');
    if (out.write(block) && out.write(block)) return 1;
    if (out.commit()) return 2;
    return out.failure() == "cannot write " + path + ": " + std::strerror(EFBIG) ? 0 : 3;
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == testing::child_cannot_limit) GTEST_SKIP() << "no file-size limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), "earlier\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

class AtomicFileSignals : public ::testing::TestWithParam<int> {};

// Regression: SIGINT, SIGTERM, SIGHUP and SIGXFSZ left the temporary file behind. The
// handlers remove the temporary files of every open AtomicFile (also one written by name,
// as netCDF does) and end the program by the same signal; the earlier file stays.
TEST_P(AtomicFileSignals, RemoveTheTemporaryFilesAndEndTheProgram) {
  const int signal_number = GetParam();
  TempDir dir;
  const std::string first = dir.write("first.txt", "earlier\n");
  const std::string second = dir.file("second.nc");
  const int status = testing::run_in_child([&] {
    remove_temporary_files_on_signals();
    AtomicFile a(first), b(second);
    a.write("half a result");
    b.write_by_name();
    ::raise(signal_number);
    return 0;  // not reached
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_EQ(read_file(first), "earlier\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"first.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, AtomicFileSignals,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGXFSZ),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A signal ignored when the program starts (nohup, a background job of a shell) stays
// ignored: the handler is not installed for it.
TEST(AtomicFile, SignalsIgnoredAtTheStartStayIgnored) {
  const int status = testing::run_in_child([] {
    std::signal(SIGHUP, SIG_IGN);
    remove_temporary_files_on_signals();
    ::raise(SIGHUP);
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    return now.sa_handler != SIG_DFL ? 0 : 1;  // SIGTERM has the handler
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct SameFileCase {
  const char* name;
  std::string a, b;  // under the test folder, which holds f, g, a link l -> f, a hard link h of f
  bool same;
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, ByDeviceAndInode) {
  const SameFileCase& c = GetParam();
  TempDir dir;
  dir.write("f", "f");
  dir.write("g", "g");
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("f", dir.path() / "l");
  fs::create_hard_link(dir.path() / "f", dir.path() / "h");
  auto name = [&](const std::string& n) { return n == "-" ? n : dir.file(n); };
  EXPECT_EQ(same_file(name(c.a), name(c.b)), c.same);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, SameFile, ::testing::Values(
    SameFileCase{"Itself",       "f",        "f",  true},
    SameFileCase{"ThroughDotDot","sub/../f", "f",  true},
    SameFileCase{"ThroughLink",  "l",        "f",  true},
    SameFileCase{"HardLink",     "h",        "l",  true},
    SameFileCase{"OtherFile",    "g",        "f",  false},
    SameFileCase{"Missing",      "new",      "f",  false},
    SameFileCase{"Folder",       "sub",      "sub/.", false},
    SameFileCase{"StandardStreams", "-",     "-",  false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RefuseOutputOverInputs, NamesBothOptionsAndFiles) {
  TempDir dir;
  const std::string points = dir.write("p.txt", "points");
  const std::string model = dir.write("m.txt", "model");
  const std::string out = dir.file("sub/../p.txt");
  fs::create_directory(dir.path() / "sub");
  try {
    refuse_output_over_inputs({"-o", out}, {{"-m", model}, {"-p", points}});
    FAIL() << "not refused";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "-o " + out + " is the same file as -p " + points +
                                         ": quendrill does not write over its inputs");
  }
  EXPECT_NO_THROW(refuse_output_over_inputs({"-o", dir.file("new.txt")}, {{"-p", points}}));
  EXPECT_NO_THROW(refuse_output_over_inputs({"-o", "-"}, {{"-p", "-"}}));
}

}  // namespace
}  // namespace quendrill
