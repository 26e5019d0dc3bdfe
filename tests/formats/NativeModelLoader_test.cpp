// The console program's reading of its model format, now from the text in memory with one
// pass per line: it must read every file as the record reader (PICKRECORD) reads it line by
// line, and refuse in the dialogue a file whose records hold values that are not numbers.
#include "formats/NativeModelLoader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Triangle.hpp"
#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// The loader as the console program wrote it: LineReader's lines, PICKRECORD's values.
int reference_load(const std::string& path, std::vector<double>& CNM, std::vector<double>& SNM,
                   int MAXN) {
  LineReader in(path);
  std::string line;
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  bool have_last = false;
  int last = 0;
  if (in.next(line)) {
    while (in.next(line)) {
      PICKRECORD(line, KLN, REC, SN);
      if (SN < 4) continue;
      const int n = nearest_int(REC[1]);
      const int m = nearest_int(REC[2]);
      have_last = true;
      last = n;
      if (n <= MAXN && m <= n && n >= 1 && m >= 0) {
        CNM[cnm_index(n, m)] = REC[3];
        SNM[cnm_index(n, m)] = REC[4];
      }
    }
  }
  return !have_last || last < 0 ? 0 : std::min(last, MAXN);
}

struct FileCase {
  const char* name;
  std::string records;  // after the header line
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class LoadModelText : public ::testing::TestWithParam<FileCase> {};

TEST_P(LoadModelText, ReadsAsThePickRecordReaderDoes) {
  TempDir dir;
  const std::string path = dir.write("m.txt", "3.986004415 6378136.3\n" + GetParam().records);
  std::vector<double> a(triangle_alloc(360), 0.0), as(a.size(), 0.0);
  std::vector<double> b(a.size(), 0.0), bs(a.size(), 0.0);
  int MAXN = 360;
  load_model_coefficients(path, a, as, MAXN);
  EXPECT_EQ(MAXN, reference_load(path, b, bs, 360));
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << k;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(as[k]), std::bit_cast<std::uint64_t>(bs[k])) << k;
  }
}

std::string long_line() {  // a record whose fourth value is cut at character 800
  return std::string(780, ' ') + "3 1 1e-7 2.5e-70000000000";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadModelText,
    ::testing::Values(
        FileCase{"Plain", "2 0 -4.84165371736e-4 0\n2 1 -1.8e-10 1.19e-9\n2 2 2.4e-6 -1.4e-6\n"},
        FileCase{"Separators", "\t2,0,,-4.8D-04\v0,\n2 1 1d-10 -2.5E+00\n"},
        FileCase{"CrLf", "2 0 -4.8e-4 0\r\n2 1 1e-10 2e-9\r\n"},
        FileCase{"NoFinalLineEnd", "2 0 -4.8e-4 0\n2 1 1e-10 2e-9"},
        FileCase{"Rounding", "2.5 0.4 0.3 0.6\n4.5 3.5 1e-7 2e-7\n-0.4 0 1 1\n"},
        FileCase{"NotNumbers", "2 0 nan 0\n2 1 x 1\n2 2 1e400 -1e-400\nabc 0 1 1\n"},
        FileCase{"NulAndControl", std::string("2 0 1\0 0\n2 1 0.5 \x01\n", 19)},
        FileCase{"CutAt800", "2 0 0.1 0.1\n" + long_line() + "\n"},
        FileCase{"LongLineNumbersBeyond800", std::string(799, ' ') + "2 0 0.1 0.2\n2 2 0.3 0.4\n"},
        FileCase{"ThreeValuesAndBlank", "2 0 0.1 0.2\n3 1 0.3\n\n \n7\n"},
        FileCase{"HugeDegrees", "2 0 0.1 0.2\n99999999999 0 0.1 0\n3 3 0.3 0.3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConsoleCase {
  const char* name;
  std::string content;
  int KND;
};
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleModel : public ::testing::TestWithParam<ConsoleCase> {};

// The dialogue's model file: ISMDCSFILE's faults, and one more for a record whose values
// are not all numbers (the record reader's -1 is no coefficient).
TEST_P(ConsoleModel, RecognisesAndLoadsInOneReading) {
  TempDir dir;
  const std::string path = dir.write("m.txt", GetParam().content);
  std::vector<double> CNM(triangle_alloc(360), 0.0), SNM(CNM.size(), 0.0);
  int MAXN = 360;
  EXPECT_EQ(load_console_model(path, CNM, SNM, MAXN), GetParam().KND);
  if (GetParam().KND == 0) {
    EXPECT_EQ(MAXN, 2);
    EXPECT_EQ(CNM[cnm_index(2, 0)], -4.8e-4);
  }
}

const std::string h = "3.986004415 6378136.3\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ConsoleModel,
    ::testing::Values(ConsoleCase{"Accepted", h + "2 0 -4.8e-4 0\n2 1 0 0\n", 0},
                      ConsoleCase{"AcceptedThreeValueLine", h + "2 0 -4.8e-4 0\n2 1 x\n", 0},
                      ConsoleCase{"HeaderGmInSi", "3.986004415e14 6378136.3\n2 0 0 0\n", 1},
                      ConsoleCase{"HeaderBoth", "1 1\n2 0 0 0\n", 2}, ConsoleCase{"Empty", "", 1},
                      ConsoleCase{"Nan", h + "2 0 -4.8e-4 0\n2 1 nan 0\n", 1},
                      ConsoleCase{"Inf", h + "2 0 -4.8e-4 0\n2 1 0 inf\n", 1},
                      ConsoleCase{"BeyondDouble", h + "2 0 -4.8e-4 0\n2 1 1e400 0\n", 1},
                      ConsoleCase{"Typo", h + "2 0 -4.8e-4 0\n2 1 1.2e-O7 0\n", 1},
                      ConsoleCase{"Nul", h + "2 0 -4.8e-4 0\n2 1 " + std::string("1\0", 2) + " 0\n",
                                  1},
                      ConsoleCase{"DegreeNotANumber", h + "2 0 -4.8e-4 0\nx 1 0 0\n2 1 0 0\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleModelFiles, MissingOrFolderIsRejected) {
  TempDir dir;
  std::vector<double> CNM(triangle_alloc(360), 0.0), SNM(CNM.size(), 0.0);
  int MAXN = 360;
  EXPECT_EQ(load_console_model(dir.file("none.txt"), CNM, SNM, MAXN), 1);
  EXPECT_EQ(load_console_model(dir.path().string(), CNM, SNM, MAXN), 1);
}

}  // namespace
}  // namespace quendrill
