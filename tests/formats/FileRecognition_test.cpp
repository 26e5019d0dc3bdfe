#include "formats/FileRecognition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// ---------------------------------------------------------------- model file recognition

struct ModelFileCase {
  const char* name;
  std::string content;
  int KND;
};
void PrintTo(const ModelFileCase& c, std::ostream* os) { *os << c.name; }

std::string repeat(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

const std::string good_header = "3.986004415 6378136.3\n";

class ModelRecognition : public ::testing::TestWithParam<ModelFileCase> {};

TEST_P(ModelRecognition, CountsFaults) {
  const ModelFileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("model.txt", c.content);
  int KND = -1;
  ISMDCSFILE(path, KND);
  EXPECT_EQ(KND, c.KND);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModelRecognition,
    ::testing::Values(
        ModelFileCase{"Accepted", good_header + "2 0 -4.84D-04 0\n2 1 1e-10 2e-9\n", 0},
        ModelFileCase{"HeaderOnly", good_header, 0}, ModelFileCase{"Empty", "", 1},
        // a byte-order mark alone is an empty file, not one empty line
        ModelFileCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", 1},
        ModelFileCase{"ByteOrderMarkThenHeader", "\xEF\xBB\xBF" + good_header, 0},
        ModelFileCase{"GmInSiUnits", "3.986004415E+14 6378136.3\n2 0 0 0\n", 1},
        ModelFileCase{"NameFirst", "EGM96 3.986004415 6378136.3\n", 2},
        ModelFileCase{"BothOutOfRange", "1 1\n", 2},
        ModelFileCase{"HeaderBounds", "3.98 6378140\n", 0},
        ModelFileCase{"HeaderAboveBounds", "3.9900001 6378140.001\n", 2},
        ModelFileCase{"HeaderWithOneValue", "3.986\n", 1},
        ModelFileCase{"EmptyHeader", "\n2 0 0 0\n", 2},
        ModelFileCase{"CoefficientAtOne", good_header + "2 0 1.0 -1.0\n", 0},
        ModelFileCase{"CoefficientAboveOne", good_header + "2 0 1.0000001 0\n", 1},
        ModelFileCase{"SBelowMinusOne", good_header + "2 1 0 -1.0000001\n", 1},
        ModelFileCase{"DegreeZero", good_header + "2 0 0 0\n0 0 1 0\n", 1},
        ModelFileCase{"DegreeHalf", good_header + "0.5 0 0 0\n", 0},
        ModelFileCase{"DegreeBelowHalf", good_header + "0.49 0 0 0\n", 1},
        ModelFileCase{"OrderMinusHalf", good_header + "2 -0.5 0 0\n", 0},
        ModelFileCase{"OrderBelowMinusHalf", good_header + "2 -0.51 0 0\n", 1},
        ModelFileCase{"OneValueRecord", good_header + "2 0 0 0\n15\n", 1},
        ModelFileCase{"SingleCharacterLineIsEmpty", good_header + "5\n2 0 0 0\n", 0},
        // a two-value record is tested on its two values only: the third value of the
        // header must not leak into it
        ModelFileCase{"TwoValuesAfterWideHeader", "3.986 6378136.3 5.0 5.0\n2 0\n", 0},
        ModelFileCase{"ThreeValuesTestsC", good_header + "2 0 1.5\n", 1},
        // the sample ends after 1000 lines after the header, empty lines included
        ModelFileCase{"DegreeZeroAtLine1001", good_header + repeat("2 0 0 0\n", 999) + "0 0 1 0\n",
                      1},
        ModelFileCase{"DegreeZeroAtLine1002", good_header + repeat("2 0 0 0\n", 1000) + "0 0 1 0\n",
                      0},
        ModelFileCase{"EmptyLinesCount", good_header + repeat("\n", 1000) + "0 0 1 0\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelRecognitionFiles, MissingFileOrDirectoryIsRejected) {
  TempDir dir;
  int KND = -1;
  ISMDCSFILE(dir.file("no-such-model.txt"), KND);
  EXPECT_EQ(KND, 1);
  ISMDCSFILE(dir.path().string(), KND);
  EXPECT_EQ(KND, 1);
}

// ---------------------------------------------------------------- point file recognition

struct PointFileCase {
  const char* name;
  std::string content;
  int KND;
};
void PrintTo(const PointFileCase& c, std::ostream* os) { *os << c.name; }

class PointRecognition : public ::testing::TestWithParam<PointFileCase> {};

TEST_P(PointRecognition, AcceptsOrRejects) {
  const PointFileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("points.txt", c.content);
  int KND = -1;
  ISPNTFILE(path, 1, KND);
  EXPECT_EQ(KND, c.KND);
}

const std::string ph = "name lon lat h\n";

INSTANTIATE_TEST_SUITE_P(
    Files, PointRecognition,
    ::testing::Values(
        PointFileCase{"HeaderOnly", ph, 0}, PointFileCase{"Empty", "", 1},
        PointFileCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", 1},
        PointFileCase{"Accepted", ph + "P1 116 40 0\nP2 -70.5 -33.4 520\n", 0},
        PointFileCase{"ThreeValues", ph + "P1 116 40\n", 0},
        PointFileCase{"TwoValues", ph + "P1 116\n", 1},
        PointFileCase{"BlankLinesPassedOver", ph + "\n   \nP1 116 40 0\n\n", 0},
        // single-precision bounds, strict comparisons
        PointFileCase{"LongitudeMinus180_1", ph + "P -180.1 0 0\n", 0},
        PointFileCase{"Longitude360_1", ph + "P 360.1 0 0\n", 0},
        PointFileCase{"LongitudeAtFloatBound", ph + "P 360.100006103515625 0 0\n", 0},
        PointFileCase{"LongitudeAboveFloatBound", ph + "P 360.10001 0 0\n", 1},
        PointFileCase{"LongitudeBelowFloatBound", ph + "P -180.10001 0 0\n", 1},
        PointFileCase{"Latitude90", ph + "P 0 90 0\n", 0},
        PointFileCase{"Latitude90_1", ph + "P 0 90.1 0\n", 1},
        PointFileCase{"LatitudeMinus90_1", ph + "P 0 -90.1 0\n", 1},
        PointFileCase{"LatitudeBelowFloatBound", ph + "P 0 90.0999984 0\n", 0},
        PointFileCase{"NameAndHeightUntested", ph + "1e999 10 10 h\n", 0},
        // 1001 passing records end the sample; a bad one among them rejects
        PointFileCase{"BadAfter1001", ph + repeat("P 10 10 0\n", 1001) + "P 10 100 0\n", 0},
        PointFileCase{"BadAt1001", ph + repeat("P 10 10 0\n", 1000) + "P 10 100 0\n", 1},
        PointFileCase{"BlankLinesNotCounted", ph + repeat("P 10 10 0\n\n", 1000) + "P 10 100 0\n",
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointRecognitionFiles, HeaderCountLongerThanFileIsRejected) {
  TempDir dir;
  const std::string path = dir.write("points.txt", "only one line\n");
  int KND = -1;
  ISPNTFILE(path, 2, KND);
  EXPECT_EQ(KND, 1);
  ISPNTFILE(path, 1, KND);
  EXPECT_EQ(KND, 0);
  ISPNTFILE(dir.file("missing.txt"), 1, KND);
  EXPECT_EQ(KND, 1);
}

}  // namespace
}  // namespace quendrill
