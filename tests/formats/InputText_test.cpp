// The whole text of an input file, read once: regular files, pipes and FIFOs, gzip (one or
// several members, damaged, cut, a header only, a bomb without line ends), byte-order marks.
#include "formats/InputText.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "core/Errors.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

std::string error_of(const std::string& path, const InputTextLimits& limits = {}) {
  try {
    InputText::read(path, limits);
  } catch (const InputError& e) {
    return e.what();
  }
  return "(no error)";
}

// Enough lines to need several blocks of the decompressor.
std::string many_lines() {
  std::string s;
  for (int i = 1; i <= 200000; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

struct TextCase {
  const char* name;
  std::string content;
  bool gzip;
  std::string text;  // expected text
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ReadText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadText, GivesTheTextOnce) {
  const TextCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("f");
  if (c.gzip) {
    testing::write_gzip(path, c.content);
  } else {
    dir.write("f", c.content);
  }
  const InputText t = InputText::read(path);
  EXPECT_EQ(t.text(), c.text);
  EXPECT_EQ(t.gzip(), c.gzip);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadText,
                         ::testing::Values(TextCase{"Plain", "a b\nc\n", false, "a b\nc\n"},
                                           TextCase{"Empty", "", false, ""},
                                           TextCase{"ByteOrderMark",
                                                    "\xEF\xBB\xBF"
                                                    "3.98 6378136\n",
                                                    false, "3.98 6378136\n"},
                                           TextCase{"Gzip", many_lines(), true, many_lines()},
                                           TextCase{"GzipWithByteOrderMark", "\xEF\xBB\xBFx\n",
                                                    true, "x\n"},
                                           TextCase{"GzipOfNothing", "", true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadText, GzipOfSeveralMembersIsOneText) {  // as `cat a.gz b.gz` makes
  TempDir dir;
  testing::write_gzip(dir.file("a.gz"), "first\n");
  testing::write_gzip(dir.file("b.gz"), "second\n");
  dir.write("ab.gz", testing::read_file(dir.file("a.gz")) + testing::read_file(dir.file("b.gz")));
  EXPECT_EQ(InputText::read(dir.file("ab.gz")).text(), "first\nsecond\n");
}

// A cut or damaged gzip file must not pass as a shorter text; a file of only the gzip
// header must say so rather than "empty file".
TEST(ReadText, DamagedGzipNamesTheDamage) {
  TempDir dir;
  testing::write_gzip(dir.file("a.gz"), many_lines());
  const std::string whole = testing::read_file(dir.file("a.gz"));
  dir.write("cut.gz", whole.substr(0, whole.size() / 2));
  EXPECT_EQ(
      error_of(dir.file("cut.gz")),
      dir.file("cut.gz") + ": damaged gzip data: the compressed data end early (a cut file?)");
  std::string flipped = whole;
  flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x55);
  dir.write("bad.gz", flipped);
  EXPECT_NE(error_of(dir.file("bad.gz")).find("bad.gz: damaged gzip data"), std::string::npos)
      << error_of(dir.file("bad.gz"));
  dir.write("head.gz", whole.substr(0, 10));
  EXPECT_EQ(error_of(dir.file("head.gz")),
            dir.file("head.gz") +
                ": damaged gzip data: the file ends after the gzip header, before any "
                "compressed data (10 bytes in all)");
  dir.write("tail.gz", whole + "garbage");
  EXPECT_NE(error_of(dir.file("tail.gz")).find("7 bytes that are not gzip data"),
            std::string::npos);
}

// A gzip bomb: 64 MB of one character compress to about 64 kB. Unpacked with a line bound
// it stops after the bound, not at the end; and a budget stops any text that exceeds it.
TEST(ReadText, CompressedDataWithoutLineEndsStopAtTheLineBound) {
  TempDir dir;
  testing::write_gzip(dir.file("bomb.gz"), std::string(64 << 20, 'x'));
  InputTextLimits limits;
  limits.max_line = 80000;
  EXPECT_EQ(error_of(dir.file("bomb.gz"), limits),
            dir.file("bomb.gz") +
                ":1: line longer than 80000 characters in the decompressed text: not a model file");
  InputTextLimits small;
  small.max_bytes = 1 << 20;
  EXPECT_EQ(error_of(dir.file("bomb.gz"), small),
            dir.file("bomb.gz") +
                ": decompresses to more than 1.0 MB, the memory budget (--max-memory raises it)");
}

// With a prefix limit only the start of a file is read: of a plain file that many bytes, of
// gzip content no more than a decompressor's buffer beyond them, so that a cut gzip file
// whose damage lies further on gives its start; a short file is read whole, and a FIFO is
// refused before any read (opening it for reading alone would wait for a writer).
TEST(ReadText, PrefixReadsOnlyTheStart) {
  TempDir dir;
  const std::string content = many_lines();
  dir.write("plain.txt", content);
  testing::write_gzip(dir.file("whole.gz"), content);
  const std::string gz = testing::read_file(dir.file("whole.gz"));
  dir.write("cut.gz", gz.substr(0, gz.size() / 2));
  InputTextLimits limits;
  limits.prefix = 1 << 16;
  for (const char* name : {"plain.txt", "whole.gz", "cut.gz"}) {
    SCOPED_TRACE(name);
    const InputText t = InputText::read(dir.file(name), limits);
    EXPECT_TRUE(t.cut());
    EXPECT_GE(t.text().size(), limits.prefix);
    EXPECT_LE(t.text().size(), limits.prefix + (std::size_t{2} << 20));
    EXPECT_EQ(t.text(), std::string_view(content).substr(0, t.text().size()));
  }
  EXPECT_EQ(InputText::read(dir.file("plain.txt"), limits).text().size(), limits.prefix);
  dir.write("short.txt", "line 1\n");
  const InputText short_text = InputText::read(dir.file("short.txt"), limits);
  EXPECT_FALSE(short_text.cut());
  EXPECT_EQ(short_text.text(), "line 1\n");
  std::string flipped = gz;
  flipped[20] = static_cast<char>(flipped[20] ^ 0x55);
  dir.write("bad.gz", flipped);
  EXPECT_NE(error_of(dir.file("bad.gz"), limits).find("damaged gzip data"), std::string::npos);
  const std::string fifo = dir.file("model.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(error_of(fifo, limits), fifo + ": not a regular file");
}

TEST(ReadText, MissingFileAndDirectory) {
  TempDir dir;
  EXPECT_EQ(error_of(dir.file("none")),
            dir.file("none") + ": cannot open: No such file or directory");
  EXPECT_EQ(error_of(dir.path().string()), dir.path().string() + ": cannot open: is a directory");
}

// A FIFO is opened once and read to its end (it used to be opened several times and hang).
TEST(ReadText, FifoIsReadOnceToItsEnd) {
  TempDir dir;
  const std::string fifo = dir.file("model.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string content = many_lines();
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (std::size_t done = 0; done < content.size();) {
      const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  const InputText t = InputText::read(fifo);
  writer.join();
  EXPECT_EQ(t.text(), content);
  EXPECT_GT(t.heap_bytes(), 0u);  // held in memory, counted against the budget
}

TEST(ReadText, PipeBeyondTheBudgetIsRefused) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer outlives the reader
  TempDir dir;
  const std::string fifo = dir.file("big.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string block(1 << 16, 'y');
    for (int k = 0; k < 64; ++k) {
      if (::write(fd, block.data(), block.size()) <= 0) break;  // the reader has gone
    }
    ::close(fd);
  });
  InputTextLimits limits;
  limits.max_bytes = 1 << 20;
  const std::string error = error_of(fifo, limits);
  writer.join();
  EXPECT_EQ(error, fifo + ": holds more than 1.0 MB, the memory budget (--max-memory raises it)");
}

}  // namespace
}  // namespace quendrill
