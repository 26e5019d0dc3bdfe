#include "formats/GzipText.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/Errors.hpp"
#include "formats/LineReader.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// Enough lines to fill the pipe many times over, so that the feeding thread blocks.
std::string many_lines() {
  std::string s;
  for (int i = 1; i <= 200000; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(GzipText, ReadsTheWholeDecompressedText) {
  TempDir dir;
  const std::string text = many_lines();
  testing::write_gzip(dir.file("a.gz"), text);
  ASSERT_TRUE(has_gzip_magic(dir.file("a.gz")));
  EXPECT_FALSE(has_gzip_magic(dir.write("plain.txt", text)));
  GzipText gz(dir.file("a.gz"));
  LineReader in(gz.path());
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::string read;
  while (in.next(line)) read += line + "\n";
  EXPECT_FALSE(in.error());
  EXPECT_NO_THROW(gz.finish());
  EXPECT_EQ(read, text);
}

TEST(GzipText, AReaderMayStopEarly) {  // the feeder must neither hang nor raise SIGPIPE
  TempDir dir;
  testing::write_gzip(dir.file("a.gz"), many_lines());
  for (int pass = 0; pass < 3; ++pass) {
    GzipText gz(dir.file("a.gz"));
    {
      LineReader in(gz.path());
      std::string line;
      ASSERT_TRUE(in.next(line));
      EXPECT_EQ(line, "line 1");
    }
    EXPECT_NO_THROW(gz.finish());
  }
}

TEST(GzipText, DamagedDataAreAnError) {  // a cut file must not pass as a shorter model
  TempDir dir;
  testing::write_gzip(dir.file("a.gz"), many_lines());
  const std::string whole = testing::read_file(dir.file("a.gz"));
  dir.write("cut.gz", whole.substr(0, whole.size() / 2));
  const TextFile cut{dir.file("cut.gz"), true};
  try {
    cut.pass([](const std::string& path) {
      LineReader in(path);
      std::string line;
      while (in.next(line)) {
      }
      return 0;
    });
    FAIL() << "no error for a cut gzip file";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("cut.gz: damaged gzip data"), std::string::npos)
        << e.what();
  }
}

TEST(GzipText, MissingFileNamesTheFile) {
  TempDir dir;
  EXPECT_THROW(GzipText(dir.file("none.gz")), InputError);
}

}  // namespace
}  // namespace quendrill
