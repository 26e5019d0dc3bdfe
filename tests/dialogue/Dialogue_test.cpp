#include "dialogue/Dialogue.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "core/Triangle.hpp"
#include "formats/NativeModelLoader.hpp"
#include "output/TextPointWriter.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::InDirectory;
using testing::read_file;
using testing::TempDir;

// ---------------------------------------------------------------- keyboard reads

struct KeyboardCase {
  const char* name;
  std::string typed;
  std::optional<std::string> value;
};
void PrintTo(const KeyboardCase& c, std::ostream* os) { *os << c.name; }

class KeyboardRead : public ::testing::TestWithParam<KeyboardCase> {};

TEST_P(KeyboardRead, TakesOneFreeFormatValue) {
  const KeyboardCase& c = GetParam();
  std::istringstream in(c.typed);
  EXPECT_EQ(read_keyboard_value(in), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, KeyboardRead,
    ::testing::Values(KeyboardCase{"Plain", "model.txt\n", "model.txt"},
                      KeyboardCase{"NoLineEnd", "model.txt", "model.txt"},
                      KeyboardCase{"CrLf", "model.txt\r\n", "model.txt"},
                      KeyboardCase{"LeadingBlanksAndRestOfLine", "   model.txt  more text\n",
                                   "model.txt"},
                      KeyboardCase{"EmptyLinesPassedOver", "\n\n   \n\t\nmodel.txt\n", "model.txt"},
                      KeyboardCase{"BlankCuts", "my model.txt\n", "my"},
                      KeyboardCase{"SlashCuts", "data/model.txt\n", "data"},
                      KeyboardCase{"CommaCuts", "a,b\n", "a"},
                      KeyboardCase{"Apostrophes", "'my model.txt' rest\n", "my model.txt"},
                      KeyboardCase{"Quotes", "\"data/a, b.txt\"\n", "data/a, b.txt"},
                      KeyboardCase{"DoubledApostrophe", "'it''s points.txt'\n", "it's points.txt"},
                      KeyboardCase{"DoubledQuote", "\"say \"\"hi\"\"\"\n", "say \"hi\""},
                      KeyboardCase{"OtherMarkInside", "\"it's\"\n", "it's"},
                      KeyboardCase{"TrailingBlanksInQuotes", "'name   '\n", "name"},
                      KeyboardCase{"UnclosedQuoteTakesRestOfLine", "'open name\n", "open name"},
                      KeyboardCase{"LeadingCommaIsEmptyValue", ",model.txt\n", ""},
                      KeyboardCase{"LeadingSlashIsEmptyValue", "/model.txt\n", ""},
                      KeyboardCase{"EndOfInput", "", std::nullopt},
                      KeyboardCase{"OnlyEmptyLines", "\n\n  \n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A name typed without quotation marks ends at a slash; the dialogue tells the user so
// when such a name is not found.
TEST(KeyboardRead, TellsWhetherASlashEndedTheValue) {
  const std::pair<const char*, bool> cases[] = {
      {"/home/me/egm96.txt\n", true}, {"data/m.txt\n", true}, {"model.txt\n", false},
      {"'/home/me/m.txt'\n", false},  {"a,b/c\n", false},     {"a b/c\n", false}};
  for (const auto& [typed, cut] : cases) {
    std::istringstream in(typed);
    bool at_slash = !cut;
    ASSERT_TRUE(read_keyboard_value(in, &at_slash));
    EXPECT_EQ(at_slash, cut) << typed;
  }
}

TEST(KeyboardRead, KeepsAtMost800Characters) {
  std::istringstream in(std::string(900, 'x') + "\n");
  EXPECT_EQ(read_keyboard_value(in), std::string(800, 'x'));
}

TEST(KeyboardRead, ReadsSuccessiveValuesFromSuccessiveLines) {
  std::istringstream in("first extra\n\nsecond\n3\n");
  EXPECT_EQ(read_keyboard_value(in), "first");
  EXPECT_EQ(read_keyboard_value(in), "second");
  EXPECT_EQ(read_keyboard_value(in), "3");
  EXPECT_EQ(read_keyboard_value(in), std::nullopt);
}

// ---------------------------------------------------------------- model loading

struct LoadCase {
  const char* name;
  std::string records;  // after the header line
  int MAXN;
  // (n, m, C, S) that must be stored
  std::vector<std::tuple<int, int, double, double>> stored;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ModelLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ModelLoading, DegreeLimitFollowsTheLastFourValueRecord) {
  const LoadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("model.txt", "3.986004415 6378136.3 7 7\n" + c.records);
  std::vector<double> CNM(triangle_alloc(360), 0.0), SNM(triangle_alloc(360), 0.0);
  int MAXN = 360;
  load_model_coefficients(path, CNM, SNM, MAXN);
  EXPECT_EQ(MAXN, c.MAXN);
  int nonzero = 0;
  for (std::size_t k = 0; k < CNM.size(); ++k) nonzero += (CNM[k] != 0) + (SNM[k] != 0);
  int expected_nonzero = 0;
  for (const auto& [n, m, C, S] : c.stored) {
    EXPECT_EQ(CNM[cnm_index(n, m)], C) << "C(" << n << "," << m << ")";
    EXPECT_EQ(SNM[cnm_index(n, m)], S) << "S(" << n << "," << m << ")";
    expected_nonzero += (C != 0) + (S != 0);
  }
  EXPECT_EQ(nonzero, expected_nonzero) << "a record that should be passed over was stored";
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelLoading,
    ::testing::Values(
        LoadCase{
            "SortedTo3", "2 0 0.1 0.2\n3 1 0.3 0.4\n", 3, {{2, 0, 0.1, 0.2}, {3, 1, 0.3, 0.4}}},
        LoadCase{
            "LastRecordDecides", "5 0 0.5 0\n2 2 0.2 0.1\n", 2, {{5, 0, 0.5, 0}, {2, 2, 0.2, 0.1}}},
        LoadCase{"OrderAboveDegreeStillLowers", "7 0 0.7 0\n5 7 0.1 0.1\n", 5, {{7, 0, 0.7, 0}}},
        LoadCase{"RoundedHalvesAwayFromZero", "2.5 0.4 0.3 0.6\n", 3, {{3, 0, 0.3, 0.6}}},
        LoadCase{"ThreeValuesIgnored", "4 4 0.4 0.4\n9 0 0.9\n", 4, {{4, 4, 0.4, 0.4}}},
        LoadCase{"ExtraColumnsIgnored", "3 3 0.3 0.1 1e-9 2e-9\n", 3, {{3, 3, 0.3, 0.1}}},
        LoadCase{
            "AboveLimitPassedOver", "2 0 0.2 0\n361 0 0.9 0\n500 3 0.5 0\n", 360, {{2, 0, 0.2, 0}}},
        LoadCase{"DegreeZeroLast", "3 0 0.3 0\n0 0 1 0\n", 0, {{3, 0, 0.3, 0}}},
        LoadCase{
            "DegreeOneLast", "3 0 0.3 0\n1 1 0.1 0.2\n", 1, {{3, 0, 0.3, 0}, {1, 1, 0.1, 0.2}}},
        LoadCase{"NonNumericDegreeLast", "3 0 0.3 0\nx 0 0.1 0\n", 0, {{3, 0, 0.3, 0}}},
        LoadCase{"NegativeDegreeLast", "3 0 0.3 0\n-2 0 0.1 0\n", 0, {{3, 0, 0.3, 0}}},
        LoadCase{"NoFourValueRecord", "2 0 0.1\n\n", 0, {}}, LoadCase{"HeaderOnly", "", 0, {}},
        // a negative order would land among the slots of degree n-1
        LoadCase{"NegativeOrderPassedOver", "3 -1 0.5 0.5\n3 0 0.1 0\n", 3, {{3, 0, 0.1, 0}}},
        LoadCase{"NonNumericOrderPassedOver", "3 m 0.5 0.5\n", 3, {}},
        LoadCase{"LaterRecordOverwrites", "2 1 0.1 0.1\n2 1 0.2 0.3\n", 2, {{2, 1, 0.2, 0.3}}},
        LoadCase{"ShortAndBlankLines", "\n5\n \n2 0 0.1 0\n", 2, {{2, 0, 0.1, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- result fields

struct FieldCase {
  double value;
  const char* text;
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << std::setprecision(15) << c.value; }

class ResultField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ResultField, TwelveCharactersFourDecimals) {
  char field[12];
  format_field(GetParam().value, field);
  EXPECT_EQ(std::string(field, 12), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ResultField,
    ::testing::Values(FieldCase{0.25, "      0.2500"}, FieldCase{-0.5, "     -0.5000"},
                      FieldCase{0.0, "      0.0000"}, FieldCase{-0.0, "      0.0000"},
                      FieldCase{-0.00004, "      0.0000"}, FieldCase{123.45678, "    123.4568"},
                      FieldCase{-12.34564, "    -12.3456"},
                      FieldCase{9999999.99994, "9999999.9999"},
                      FieldCase{9999999.99996, "************"}, FieldCase{2e7, "************"},
                      FieldCase{-999999.99994, "-999999.9999"},
                      FieldCase{-999999.99996, "************"}, FieldCase{-1e300, "************"},
                      FieldCase{NAN, "         NaN"}, FieldCase{INFINITY, "    Infinity"},
                      FieldCase{-INFINITY, "   -Infinity"}));

TEST(PointLine, RecordWithoutTrailingBlanksThenNineFields) {
  std::array<double, 9> values{};
  for (int i = 0; i < 9; ++i) values[i] = (i + 1) * 0.5;
  std::string line;
  append_point_line(line, "P1 116 40 0\t   ", values);
  EXPECT_EQ(line.size(), std::string("P1 116 40 0\t").size() + 108 + 1);
  EXPECT_EQ(line.substr(0, 12), "P1 116 40 0\t");
  EXPECT_EQ(line.substr(12, 12), "      0.5000");
  EXPECT_EQ(line.back(), '\n');
}

// ---------------------------------------------------------------- the dialogue

constexpr const char* model_text =
    "3.986004415 6378136.3\n"
    "2 0 -4.841653717360000e-04 0\n2 1 -1.8698763e-10 1.1952801e-09\n"
    "2 2 2.439143523980000e-06 -1.400166836540000e-06\n3 0 9.57254e-07 0\n"
    "3 1 2.03046e-06 2.48200e-07\n3 2 9.04788e-07 -6.19025e-07\n3 3 7.21321e-07 1.41434e-06\n";
constexpr const char* points_text = "name lon lat h\nP1 116 40 0\nP2 117 40 0   \n";

struct DialogueRun {
  std::string console;
  int status;
  std::string diagnostics;  // what goes to standard error
};

DialogueRun run(const std::string& typed) {
  std::istringstream keyboard(typed);
  std::ostringstream console;
  std::ostringstream diagnostics;
  const int status = run_dialogue(keyboard, console, ConsoleEncoding::Utf8, 0, &diagnostics);
  return {console.str(), status, diagnostics.str()};
}

std::string lines(std::initializer_list<Message> ms) {
  std::string s;
  for (Message m : ms) (s += ' ') += std::string(message_text(m, ConsoleEncoding::Utf8)) + '\n';
  return s;
}

class Dialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("model.txt", model_text);
    dir_.write("points.txt", points_text);
  }
  TempDir dir_;
  InDirectory cd_{dir_.path()};
};

using enum Message;

TEST_F(Dialogue, CompletedRunWritesOutputAndEndsWithStatusZero) {
  const DialogueRun r = run("model.txt\npoints.txt\n1\n");
  EXPECT_EQ(r.console, lines({M2, M4, M5, M7, M8, M9}));
  EXPECT_EQ(r.status, 0);
  const std::string out = read_file("output.txt");
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
  EXPECT_EQ(out.substr(0, out.find('\n')), "name lon lat h");
  const std::string last = out.substr(out.find("P2"));
  EXPECT_EQ(last.size(), std::string("P2 117 40 0").size() + 108 + 1)
      << "trailing blanks were kept";
  // no temporary file is left beside the result
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 3);
}

TEST_F(Dialogue, FailuresEndThroughTheFinalPromptWithNonZeroStatus) {
  struct Case {
    const char* typed;
    std::string console;
    const char* diagnostics;  // standard error: the file and why, or nothing
  };
  dir_.write("bad-points.txt", "h\nP 0 95 0\n");
  // Accepted by the recognition (the record reader reads nan as -1, within |C| <= 1), but a
  // coefficient that is not a number is no model.
  dir_.write("nan-model.txt", "3.986004415 6378136.3\n2 0 -4.8e-4 0\n2 1 nan 0\n");
  const Case cases[] = {
      {"missing.txt\n1\n", lines({M2, M3, M9}),
       "quendrill: model file 'missing.txt' does not exist\n"},
      {"/tmp/missing.txt\n1\n", lines({M2, M3, M9}),
       "quendrill: model file '' does not exist (a name typed without quotation marks ends at "
       "'/': type an absolute path or a path with folders in apostrophes, '/data/egm96.txt')\n"},
      {"points.txt\n1\n", lines({M2, M3, M9}),  // a point file is not a model
       "quendrill: model file 'points.txt' is not a model file of this program"},
      {"nan-model.txt\n1\n", lines({M2, M3, M9}),
       "quendrill: model file 'nan-model.txt' is not a model file of this program"},
      {"model.txt\nmissing.txt\n1\n", lines({M2, M4, M5, M6, M9}),
       "quendrill: point file 'missing.txt' does not exist\n"},
      {"model.txt\nbad-points.txt\n1\n", lines({M2, M4, M5, M6, M9}),
       "quendrill: point file 'bad-points.txt' is not a point file"},
      {"", lines({M2, M3, M9}), ""},                     // input ends before the model name
      {"model.txt\n", lines({M2, M4, M5, M6, M9}), ""},  // ... before the point file name
  };
  for (const Case& c : cases) {
    const DialogueRun r = run(c.typed);
    EXPECT_EQ(r.console, c.console) << "typed: " << c.typed;
    EXPECT_EQ(r.status, 1) << "typed: " << c.typed;
    EXPECT_FALSE(std::filesystem::exists("output.txt")) << "typed: " << c.typed;
    if (*c.diagnostics == '\0')
      EXPECT_EQ(r.diagnostics, "") << "typed: " << c.typed;
    else
      EXPECT_EQ(r.diagnostics.rfind(c.diagnostics, 0), 0u) << "typed: " << c.typed << "\n"
                                                           << r.diagnostics;
  }
}

// The recogniser checks the first 1001 records. A later record that fails its test, or
// whose coordinate is not a number (the record reader's -1 passes the test), is computed
// as the console program computes it (output.txt keeps its line, as the conformance kit
// expects) and reported on standard error with its line and reason.
TEST_F(Dialogue, LateRecordsThatFailTheRecognisersTestAreReported) {
  std::string points = "name lon lat h\n";
  for (int k = 0; k < 1001; ++k) points.append("P").append(std::to_string(k)).append(" 10 20 0\n");
  points += "\nBAD 10 100 0\nFAR 400 10 0\nSHORT 1\nAFTER 10 80 0\n";  // lines 1004 ... 1007
  points += "WORD 10 north 0\nTALL 10 20 ten\n";                       // lines 1008, 1009
  dir_.write("late.txt", points);
  const DialogueRun r = run("model.txt\nlate.txt\n0\n");
  EXPECT_EQ(r.console, lines({M2, M4, M5, M7, M8, M9}));
  EXPECT_EQ(r.status, 0);
  const std::string out = read_file("output.txt");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 1001 + 5);  // SHORT has no line
  EXPECT_NE(out.find("\nBAD 10 100 0 "), std::string::npos);
  const std::string computed =
      ": computed as the console program computes it; not a valid "
      "result\n";
  EXPECT_EQ(r.diagnostics,
            "quendrill: late.txt:1004: latitude 100 beyond -90.1 ... 90.1" + computed +
                "quendrill: late.txt:1005: longitude 400 beyond -180.1 ... 360.1" + computed +
                "quendrill: late.txt:1006: fewer than 3 values: passed over\n" +
                "quendrill: late.txt:1008: latitude 'north' is not a number (read as -1)" +
                computed + "quendrill: late.txt:1009: height 'ten' is not a number (read as -1)" +
                computed);
}

TEST_F(Dialogue, RejectedPointFileLeavesEarlierOutputUntouched) {
  dir_.write("output.txt", "earlier result\n");
  const DialogueRun r = run("model.txt\nmissing.txt\n0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file("output.txt"), "earlier result\n");
}

TEST_F(Dialogue, FinalAnswerThatIsNotAnIntegerOrMissingStillEnds) {
  for (const char* tail : {"", "abc\n", "\n\n", "1.5\n"}) {
    std::filesystem::remove("output.txt");
    const DialogueRun r = run(std::string("model.txt\npoints.txt\n") + tail);
    EXPECT_EQ(r.console, lines({M2, M4, M5, M7, M8, M9})) << "final: " << tail;
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(Dialogue, OutputThatCannotBeCreatedIsReportedAndNotCalledFinished) {
  std::filesystem::create_directory("output.txt");  // a folder blocks the result file
  const DialogueRun r = run("model.txt\npoints.txt\n1\n");
  EXPECT_EQ(r.console, lines({M2, M4, M5, M7, OutputNotWritten, M9}));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_directory("output.txt"));
}

// Writing fails part-way (a full disk, simulated by a file size limit): the error is
// reported, the earlier result survives and no partial file is left behind.
TEST_F(Dialogue, WriteFailureKeepsTheEarlierResult) {
  std::string many = "name lon lat h\n";
  for (int i = 0; i < 2000; ++i) {
    many += 'P';
    many += std::to_string(i) + " 10 " + std::to_string(i % 80) + " 0\n";
  }
  dir_.write("many.txt", many);
  dir_.write("output.txt", "earlier result\n");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const DialogueRun r = run("model.txt\nmany.txt\n1\n");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.console, lines({M2, M4, M5, M7, OutputNotWritten, M9}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file("output.txt"), "earlier result\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 4);
}

// Not enough memory for the Legendre arrays of degree 360 or the threads of the computation
// (an address-space limit in a child process): M1 after the model is read, then the final
// prompt, and no result. Which allocation fails first depends on the memory the process
// already holds, so M1 may come before M5 or after M7.
TEST_F(Dialogue, LegendreArraysThatCannotBeAllocatedEndWithM1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit does not mix with AddressSanitizer";
#else
  dir_.write("model360.txt", "3.986004415 6378136.3\n2 0 -4.8e-4 0\n360 360 0 0\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    struct rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (16 << 20);
    setrlimit(RLIMIT_AS, &limit);
    std::istringstream keyboard("model360.txt\npoints.txt\n1\n");
    std::ostringstream console;
    const int status = run_dialogue(keyboard, console, ConsoleEncoding::Utf8, 2);
    std::ofstream("console.txt") << console.str();
    _exit(status);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  const std::string console = read_file("console.txt");
  EXPECT_EQ(console.substr(0, lines({M2, M4}).size()), lines({M2, M4}));
  const std::string end = lines({M1, M9});
  ASSERT_GE(console.size(), end.size());
  EXPECT_EQ(console.substr(console.size() - end.size()), end);
  EXPECT_EQ(console.find(message_text(M8, ConsoleEncoding::Utf8)), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
#endif
}

TEST(DialogueEncoding, GbkAndUtf8TextsSayTheSame) {
  // The GBK bytes of M8 hold "output.txt" in ASCII; every text starts with a GBK lead byte.
  EXPECT_NE(message_text(M8, ConsoleEncoding::Gbk).find("output.txt"), std::string::npos);
  EXPECT_EQ(message_text(M2, ConsoleEncoding::Gbk).substr(0, 2), "\xca\xe4");       // 输
  EXPECT_EQ(message_text(M2, ConsoleEncoding::Utf8).substr(0, 3), "\xe8\xbe\x93");  // 输
  EXPECT_EQ(message_text(M4, ConsoleEncoding::Utf8)
                .substr(message_text(M4, ConsoleEncoding::Utf8).size() - 6),
            "......");
}

}  // namespace
}  // namespace quendrill

namespace quendrill {
namespace {

struct ReuseCase {
  const char* name;
  std::vector<double> latitudes;
  std::vector<bool> evaluated;
};
void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class LegendreReuseRule : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(LegendreReuseRule, ComparesWithTheLastEvaluation) {
  const ReuseCase& c = GetParam();
  LegendreReuse reuse;
  for (std::size_t i = 0; i < c.latitudes.size(); ++i) {
    EXPECT_EQ(reuse.evaluate(c.latitudes[i]), c.evaluated[i]) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LegendreReuseRule,
    ::testing::Values(
        ReuseCase{"FirstPointAlwaysEvaluates", {-89.0}, {true}},
        ReuseCase{"SameParallelOnce", {40.0, 40.0, 40.0}, {true, false, false}},
        // creeping by 1e-5: evaluated again once the total change exceeds 3e-5
        ReuseCase{
            "Creeping",
            {80.0, 80.00001, 80.00002, 80.00003, 80.00004, 80.00005, 80.00006, 80.00007, 80.00008},
            {true, false, false, false, true, false, false, false, true}},
        // exactly 3e-5 apart in double precision reuses; a little more evaluates
        ReuseCase{"StrictComparison",
                  {0.0, 3e-5, 0.0, 3.0000000000000004e-5},
                  {true, false, false, true}},
        ReuseCase{"BackAndForth", {10.0, 10.00002, 9.99998, 9.99997}, {true, false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrill
