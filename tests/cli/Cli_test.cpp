// The command line as a user meets it: the built program run with arguments, standard
// input and files in a fresh folder; its standard output, standard error, files and exit
// status are checked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Version.hpp"
#include "support/ModelFixtures.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::read_file;
using testing::TempDir;

using Result = testing::CommandResult;

// A CSV result without its '#' lines (the reference system of the values).
std::string without_comments(const std::string& csv) {
  std::istringstream in(csv);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line[0] != '#') out += line + "\n";
  return out;
}

// Runs `quendrill ARGS` in `dir` with `input` on standard input and `env` (VAR=value ...)
// in the environment.
Result run(const TempDir& dir, const std::string& args, const std::string& input = "",
           const std::string& env = "") {
  dir.write(".stdin", input);
  return testing::run_in_directory(dir, env + QUENDRILL_BINARY + " " + args + " <.stdin");
}

std::string last_line(const std::string& s) {
  const std::size_t end = s.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t start = s.rfind('\n', end);
  return s.substr(start == std::string::npos ? 0 : start + 1,
                  end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A point file as the console program reads it: header, names, extra columns, trailing
// blanks, a tab, a short record it passes over.
const char* const points =
    "name lon lat h (test points)\n"
    "P1 116 40 0\n"
    "P2 117 40 0   \n"
    "BJ01 116.39 39.91 43.5 extra columns\n"
    "N1\t15 78.2 30\n"
    "S1 -70.5 -33.4 520\n"
    "Pole 0 90 0\n";

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("m.txt", testing::native_text(testing::synthetic_earth_model(36)));
    dir_.write("p.txt", points);
  }
  TempDir dir_;
};

TEST_F(CommandLine, TextOutputIsByteIdenticalToTheDialogue) {
  const Result dialogue = run(dir_, "", "m.txt\np.txt\n0\n");
  ASSERT_EQ(dialogue.status, 0) << dialogue.out;
  const std::string expected = read_file(dir_.file("output.txt"));
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 7);

  const Result to_file = run(dir_, "compute -m m.txt -p p.txt -o out.txt");
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(read_file(dir_.file("out.txt")), expected);
  EXPECT_TRUE(to_file.out.empty());

  const Result to_stdout = run(dir_, "compute -m m.txt -p p.txt -o -");
  EXPECT_EQ(to_stdout.out, expected);
  const Result from_stdin = run(dir_, "compute --model m.txt --points - --format text", points);
  EXPECT_EQ(from_stdin.out, expected);  // -o defaults to standard output

  testing::write_gzip(dir_.file("m.gz"), read_file(dir_.file("m.txt")));
  EXPECT_EQ(run(dir_, "compute -m m.gz -p p.txt").out, expected);
}

TEST_F(CommandLine, CsvHasAHeaderRowAndFullPrecision) {
  const Result text = run(dir_, "compute -m m.txt -p p.txt");
  const Result csv = run(dir_, "compute -m m.txt -p p.txt --format csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream rows(without_comments(csv.out));
  std::istringstream lines(text.out);
  std::string row;
  std::string line;
  std::getline(rows, row);
  std::getline(lines, line);
  EXPECT_EQ(row,
            "name,lon[deg],lat[deg],h[m],height_anomaly_ell[m],gravity_anomaly_sa[mGal],"
            "gravity_disturbance_sa[mGal],xi[arcsec],eta[arcsec],T_zz[E],T_xx[E],T_yy[E],"
            "laplace_sum[E]");
  int n = 0;
  while (std::getline(rows, row) && std::getline(lines, line)) {
    ++n;
    std::vector<std::string> f;
    std::istringstream fields(row);
    for (std::string s; std::getline(fields, s, ',');) f.push_back(s);
    ASSERT_EQ(f.size(), 13u) << row;
    // The text line ends with the nine values in fields of 12 characters, 4 decimals.
    for (int i = 0; i < 9; ++i) {
      const double rounded = std::stod(line.substr(line.size() - 108 + 12 * i, 12));
      EXPECT_NEAR(std::stod(f[4 + i]), rounded, 0.5e-4 + 1e-12) << row;
    }
  }
  EXPECT_EQ(n, 6);
}

TEST_F(CommandLine, ColumnsMapFilesWithoutNamesOrHeader) {
  dir_.write("q.txt", "40 116 0\n39.91 116.39 43.5\n");
  const Result named = run(dir_, "compute -m m.txt -p p.txt --format csv");
  const Result plain =
      run(dir_, "compute -m m.txt -p q.txt --columns lat,lon,h --no-header --format csv");
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::istringstream a(without_comments(named.out));
  std::istringstream b(without_comments(plain.out));
  std::string ra;
  std::string rb;
  std::getline(a, ra);
  std::getline(b, rb);
  EXPECT_EQ(ra.substr(5), rb);  // the same header without "name,"
  std::getline(a, ra);          // P1
  std::getline(b, rb);
  EXPECT_EQ(ra.substr(3), rb);
  std::getline(a, ra);  // P2 is not in q.txt
  std::getline(a, ra);  // BJ01
  std::getline(b, rb);
  EXPECT_EQ(ra.substr(5), rb);
}

TEST_F(CommandLine, AFailedRunKeepsTheEarlierResult) {
  dir_.write("out.txt", "EARLIER RESULT\n");
  dir_.write("bad.txt", std::string(points) + "P9 1 95 0\n");
  const Result strict = run(dir_, "compute -m m.txt -p bad.txt -o out.txt --strict");
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(last_line(strict.err), "quendrill: bad.txt:8: latitude 95 beyond -90 ... 90 degrees");
  const Result missing = run(dir_, "compute -m none.txt -p p.txt -o out.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(read_file(dir_.file("out.txt")), "EARLIER RESULT\n");
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    files += e.path().filename().string().rfind(".out.txt", 0) == 0;
  }
  EXPECT_EQ(files, 0);
  // A successful run replaces it.
  EXPECT_EQ(run(dir_, "compute -m m.txt -p bad.txt -o out.txt").status, 0);
  EXPECT_NE(read_file(dir_.file("out.txt")), "EARLIER RESULT\n");
}

TEST_F(CommandLine, SkippedRecordsAreSummedUpAtTheEnd) {
  std::string text = points;
  for (int i = 0; i < 12; ++i) text.append("X").append(std::to_string(i)).append(" 1 2\n");
  dir_.write("s.txt", text);
  const Result r = run(dir_, "compute -m m.txt -p s.txt -o out.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("quendrill: s.txt:8: skipped: fewer than 4 values\n"), std::string::npos);
  const std::string summary = last_line(r.err);
  EXPECT_EQ(summary.rfind("quendrill: 6 points computed, 12 skipped (lines 8, 9, 10, 11, 12, 13, "
                          "14, 15, 16, 17 and 2 more), ",
                          0),
            0u)
      << summary;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);  // no progress bar off a terminal
}

struct ErrorCase {
  const char* name;
  const char* args;
  int status;
  const char* error;  // a line of standard error
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CommandLineError : public CommandLine, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    dir_.write("junk.txt", "EGM96 coefficients\n2 0 -4.8e-4 0\n");
    dir_.write("nohead.gfc", "modelname X\nearth_gravity_constant 3.986e14\nradius 6378136.3\n");
    dir_.write("badrec.gfc",
               "earth_gravity_constant 3.986e14\nradius 6378136.3\nmax_degree 2\nend_of_head\n"
               "gfc 2 0 -4.8e-4 0\ngfc 2 1 x 0\n");
    dir_.write("badnative.txt", "3.986004415 6378136.3\n2 0 -4.8e-4 0\n2 1 2.5 0\n");
    dir_.write("table.txt", "2 0 -4.8e-4 0\n");
    dir_.write("header.txt", "name lon lat h\n");
    dir_.write("nothing.txt", "name lon lat h\nP1 x 40 0\nP2 116 95 0\n");
    dir_.write("swapped.csv", "id,lat,lon,h\nP1,40,116,0\n");
    dir_.write("m400.txt",
               testing::native_text(testing::synthetic_earth_model(36)) + "400 400 0 0\n");
    std::filesystem::create_directory(dir_.path() / "folder");
  }
};

// A line of standard error begins with the expected text (the rest may name folders of
// this machine).
TEST_P(CommandLineError, OneMessageAndTheExitStatus) {
  const ErrorCase& c = GetParam();
  const Result r = run(dir_, c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string err = std::string("\n") + r.err;
  EXPECT_NE(err.find(std::string("\n").append(c.error)), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

constexpr const char* compute_usage =
    "Usage: quendrill compute [-m MODEL] [-p] [POINTS] [-o OUTPUT] [--elements LIST] "
    "[--format text|csv] [--max-degree N] [--engine exact|fast] [--threads N] [--columns "
    "name,lon,lat,h] "
    "[--no-header] [--strict] [-q|-V]";

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineError,
    ::testing::Values(
        ErrorCase{"MissingModel", "compute -m none.gfc -p p.txt", 1,
                  "quendrill: none.gfc: no such file, nor a model of that name in the data "
                  "folders. Looked in: "},
        ErrorCase{"MissingModelPath", "compute -m ./none.gfc -p p.txt", 1,
                  "quendrill: ./none.gfc: cannot open: No such file or directory\n"},
        ErrorCase{"MisspeltModelName", "compute -m egm69 -p p.txt", 1,
                  "quendrill: egm69: no such file, nor a model of that name in the data folders "
                  "(did you mean 'egm96'?). Looked in: "},
        ErrorCase{"ModelIsAFolder", "info -m folder", 1,
                  "quendrill: folder: cannot open: is a directory"},
        ErrorCase{"UnknownFormat", "compute -m junk.txt -p p.txt", 1,
                  "quendrill: junk.txt:1: unknown model format: expected an ICGEM header ending "
                  "in end_of_head, a GSM YAML header, a native header line \"GM/1e14 a\", or "
                  "records \"n m C S\""},
        ErrorCase{"MalformedHeader", "info -m nohead.gfc", 1,
                  "quendrill: nohead.gfc:3: ICGEM header without end_of_head"},
        ErrorCase{"CoefficientLine", "compute -m badrec.gfc -p p.txt", 1,
                  "quendrill: badrec.gfc:6: gfc record: C 'x' is not a number"},
        ErrorCase{"NativeRejected", "compute -m badnative.txt -p p.txt", 1,
                  "quendrill: badnative.txt:3: native model record rejected: |C| above 1"},
        ErrorCase{"MissingPoints", "compute -m m.txt -p none.txt", 1,
                  "quendrill: none.txt: cannot open: No such file or directory"},
        ErrorCase{"OutputFolderMissing", "compute -m m.txt -p p.txt -o nofolder/out.txt", 1,
                  "quendrill: cannot create nofolder/out.txt (a temporary file in its folder): "
                  "No such file or directory"},
        ErrorCase{"NoPointsOnStandardInput", "compute -m m.txt", 1,
                  "quendrill: (standard input): no point computed: the file holds no point "
                  "records\n"},
        ErrorCase{"HeaderOnly", "compute -m m.txt -p header.txt", 1,
                  "quendrill: header.txt: no point computed: the file holds no point records\n"},
        ErrorCase{"NothingComputable", "compute -m m.txt -p nothing.txt", 1,
                  "quendrill: nothing.txt: no point computed: 2 records skipped, none could be "
                  "computed\n"},
        ErrorCase{"TwoPointFiles", "compute -m m.txt -p p.txt header.txt", 2,
                  "quendrill: two point files: p.txt (-p) and header.txt (give one)\n"},
        ErrorCase{"EmptyOutputName", "compute -m m.txt -p p.txt -o ''", 2,
                  "quendrill: -o/--output: the file name is empty (- writes standard output)\n"},
        ErrorCase{"ThreadsNegative", "compute -m m.txt -p p.txt --threads -1", 2,
                  "quendrill: --threads: '-1' is not a number of threads (0 ... 1024)\n"},
        ErrorCase{"OptionTwice", "compute -m m.txt -m m.txt -p p.txt", 2,
                  "quendrill: -m/--model is given more than once; give it once\n"},
        ErrorCase{"MisspeltOption", "compute -m m.txt -p p.txt --threds 2", 2,
                  "quendrill: unknown option --threds (did you mean '--threads'?)\n"},
        ErrorCase{"MissingValue", "compute -m m.txt -p", 2,
                  "quendrill: -p/--points needs a value\n"},
        ErrorCase{"NotANumber", "grid -m m.txt -Rg -I10 --height abc", 2,
                  "quendrill: --height: 'abc' is not a height in metres\n"},
        ErrorCase{"RequiredOption", "grid -m m.txt -Rg", 2,
                  "quendrill: -I/--increment is required\n"},
        ErrorCase{"TwoModels", "info -m m.txt table.txt", 2,
                  "quendrill: two models: m.txt (-m) and table.txt (give one)\n"},
        ErrorCase{"ColumnsAgainstHeader",
                  "compute -m m.txt -p swapped.csv --columns name,lon,lat,h", 2,
                  "quendrill: --columns name,lon,lat,h contradicts the header line of swapped.csv, "
                  "which names the columns name,lat,lon,h\n"},
        ErrorCase{"UnknownFormatName", "compute -m m.txt -p p.txt --format xml", 2, compute_usage},
        ErrorCase{"ExactEngineAbove360", "compute -m m400.txt -p p.txt --engine exact --allow-gaps",
                  2,
                  "quendrill: the exact engine sums to degree 360 at most; m400.txt asks for "
                  "400 (use --engine fast or --max-degree 360)"},
        ErrorCase{"UnknownEngine", "compute -m m.txt -p p.txt --engine quick", 2, compute_usage},
        ErrorCase{"DegreeAboveModel", "compute -m m.txt -p p.txt --max-degree 40", 2,
                  "quendrill: --max-degree 40 exceeds the degree 36 of m.txt"},
        ErrorCase{"BadColumns", "compute -m m.txt -p p.txt --columns lat,h", 2,
                  "quendrill: --columns: the columns must name lon and lat\n"},
        ErrorCase{"GmForNative", "compute -m m.txt -p p.txt --gm 3.986e14", 2,
                  "quendrill: --gm and --radius apply to plain n m C S tables only; m.txt is a "
                  "native model that states its own"},
        ErrorCase{"BadEpoch", "info -m table.txt --epoch 2010-13-01", 2,
                  "quendrill: --epoch: '2010-13-01' is not a date YYYY-MM-DD"},
        ErrorCase{"NoCommand", "--bogus", 2,
                  "Usage: quendrill COMMAND [OPTIONS]   (no arguments: the console dialogue)"},
        ErrorCase{"UnknownCommand", "grids -m m.txt", 2,
                  "quendrill: unknown command 'grids' (did you mean 'grid'?) (commands: compute, "
                  "info, grid, elements, models)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- out of the box

const std::string source_dir = QUENDRILL_SOURCE_DIR;

std::string csv_field(const std::string& csv, const std::string& name, int column) {
  std::istringstream rows(csv);
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind(name + ",", 0) != 0) continue;
    std::istringstream fields(row);
    std::string f;
    for (int k = 0; k <= column; ++k) std::getline(fields, f, ',');
    return f;
  }
  return "";
}

// A fresh clone: EGM96 and the stations come with the repository, and points come from
// standard input. The values are EGM96's, checked against features every geodesist knows
// (Rapp & Pavlis 1990; Lemoine et al. 1998): the Indian Ocean geoid low south of Sri Lanka,
// about -100 m, and the large positive anomalies of Hawaii's volcanoes.
TEST_F(CommandLine, EGM96AndTheStationsComeWithIt) {
  const std::string stations = read_file(source_dir + "/data/stations.txt");
  const Result r = run(dir_, "compute --format csv", stations);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("quendrill: no model given (-m): using " + source_dir +
                            "/data/egm96.gfc.gz\nquendrill: 24 points computed, 0 skipped, ",
                        0),
            0u)
      << r.err;
  const double colombo = std::stod(csv_field(r.out, "SGOC00LKA", 4));
  EXPECT_LT(colombo, -90);
  EXPECT_GT(colombo, -110);
  EXPECT_GT(std::stod(csv_field(r.out, "MKEA00USA", 5)), 300);  // Mauna Kea, mGal
  // The same by name and by path, without a word about the default.
  const Result by_name = run(dir_, "compute -m EGM96 --format csv -p -", stations);
  EXPECT_EQ(by_name.out, r.out);
  EXPECT_EQ(by_name.err.find("no model given"), std::string::npos);
  EXPECT_EQ(run(dir_, "compute --format csv -m " + source_dir + "/data/egm96.gfc.gz", stations).out,
            r.out);
  // The point file also without -p.
  dir_.write("s.txt", stations);
  EXPECT_EQ(run(dir_, "compute --format csv s.txt").out, r.out);
}

TEST_F(CommandLine, InfoTakesTheModelWithoutM) {
  const Result positional = run(dir_, "info m.txt");
  ASSERT_EQ(positional.status, 0) << positional.err;
  EXPECT_EQ(positional.out, run(dir_, "info -m m.txt").out);
  const Result by_name = run(dir_, "info egm96");
  EXPECT_NE(by_name.out.find("model             EGM96\n"), std::string::npos) << by_name.out;
  EXPECT_NE(by_name.out.find("highest degree    360\n"), std::string::npos);
}

TEST_F(CommandLine, ModelsListsTheDataFolders) {
  std::filesystem::create_directory(dir_.path() / "data");
  dir_.write("data/tiny.gfc",
             "begin_of_head\nmodelname tiny\nearth_gravity_constant 3.986004415e14\n"
             "radius 6378136.3\nmax_degree 2\ntide_system zero_tide\nend_of_head\n"
             "gfc 2 0 -4.8e-4 0\n");
  const Result r = run(dir_, "models", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("egm96               360  tide_free         1.3 MB  " + source_dir +
                       "/data/egm96.gfc.gz  (the default)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("tiny"), std::string::npos);
  const Result listed = run(dir_, "models", "", "QUENDRILL_DATA=data ");
  EXPECT_NE(listed.out.find("tiny                  2  zero_tide"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  data  ($QUENDRILL_DATA)\n"), std::string::npos) << listed.out;
}

// A data folder as a user's may be: a FIFO (never opened: the listing would wait for a
// writer), a model whose header is damaged and an empty one (listed as damaged, with the
// reason), and a 200 MB model of which only the header is read: the listing's peak
// memory stays far below the file's size (reading it whole took 211 MB).
TEST_F(CommandLine, ModelsReadsOnlyHeadersAndMarksDamagedModels) {
  namespace fs = std::filesystem;
  fs::create_directory(dir_.path() / "data");
  ASSERT_EQ(::mkfifo(dir_.file("data/pipe.gfc").c_str(), 0600), 0);
  const std::string head =
      "begin_of_head\nmodelname tiny\nearth_gravity_constant 3.986004415e14\n"
      "radius 6378136.3\nmax_degree 2\ntide_system zero_tide\nend_of_head\n";
  dir_.write("data/big.gfc", head + "gfc 2 0 -4.8e-4 0\n");
  fs::resize_file(dir_.path() / "data/big.gfc", 200000000);  // sparse: zeros after the header
  std::string damaged = head;
  damaged.replace(damaged.find("max_degree 2"), 12, "max_degree two");
  dir_.write("data/bad.gfc", damaged);
  dir_.write("data/empty.gfc", "");

  // The command runs in a child process of its own, whose children's peak memory is then
  // the listing's alone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Result r = run(dir_, "models", "", "QUENDRILL_DATA=data timeout 120 ");
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    dir_.write(".peak", std::to_string(usage.ru_maxrss) + " " + std::to_string(r.status));
    std::_Exit(0);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  std::istringstream peak(testing::read_file(dir_.file(".peak")));
  long peak_kb = -1;
  int status = -1;
  peak >> peak_kb >> status;
  const std::string out = testing::read_file(dir_.file(".stdout"));
  ASSERT_EQ(status, 0) << out << testing::read_file(dir_.file(".stderr"));
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(peak_kb, 64 * 1024) << "peak resident memory of the listing (kB)";
  for (const std::string line :
       {"big                   2  zero_tide       200.0 MB  data/big.gfc\n",
        "bad                   ?  -                   0 kB  data/bad.gfc  (damaged: line 5: "
        "max_degree 'two' is not a degree 0 ... 50000)\n",
        "empty                 ?  -                   0 kB  data/empty.gfc  (damaged: empty "
        "file)\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(out.find("pipe"), std::string::npos) << out;
}

// An installation moved or unpacked under another prefix than the one it was built for (a
// Debian package unpacked with dpkg -x, an installation copied elsewhere) finds its own
// data beside the program, before the build's: <prefix>/bin/../share/quendrill.
TEST_F(CommandLine, AnInstalledProgramFindsTheDataBesideIt) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_.path() / "prefix/bin");
  fs::create_directories(dir_.path() / "prefix/share/quendrill");
  fs::copy_file(QUENDRILL_BINARY, dir_.path() / "prefix/bin/quendrill");
  fs::copy_file(dir_.file("m.txt"), dir_.path() / "prefix/share/quendrill/egm96");
  const std::string data = dir_.file("prefix/share/quendrill");
  const Result r = testing::run_in_directory(dir_, "prefix/bin/quendrill compute <p.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("quendrill: no model given (-m): using " + data + "/egm96\n", 0), 0u)
      << r.err;
  EXPECT_EQ(r.out, run(dir_, "compute -m m.txt -p p.txt").out);
  const Result models = testing::run_in_directory(dir_, "prefix/bin/quendrill models");
  EXPECT_NE(models.out.find("Data folders, searched in this order:\n  " + data + "  (installed)\n"),
            std::string::npos)
      << models.out;
}

// Points as GMT users pipe them: comments, blank lines, no heights, no header.
TEST_F(CommandLine, PointsFromStandardInputWithCommentsAndWithoutHeights) {
  const Result with_h = run(dir_, "compute -m m.txt --format csv --no-header --columns lat,lon,h",
                            "40 116 0\n-33.4 -70.5 0\n");
  const Result without_h = run(dir_, "compute -m m.txt --format csv --no-header --columns lat,lon",
                               "# my points\n40 116\n\n   # another comment\n-33.4 -70.5\n");
  ASSERT_EQ(without_h.status, 0) << without_h.err;
  EXPECT_EQ(without_h.out, with_h.out);
  // A header line that names the columns sets them.
  const Result named = run(dir_, "compute -m m.txt --format csv", "lat,lon\n40,116\n-33.4,-70.5\n");
  EXPECT_EQ(named.out, with_h.out);
}

// Issue 12: a CSV with the header id,lat,lon,h swapped latitude and longitude.
TEST_F(CommandLine, AHeaderThatNamesTheColumnsSetsThem) {
  dir_.write("swapped.csv", "id,lat,lon,h\nP1,40,116,0\nBJ01,39.91,116.39,43.5\n");
  dir_.write("plain.txt", "name lon lat h\nP1 116 40 0\nBJ01 116.39 39.91 43.5\n");
  const Result swapped = run(dir_, "compute -m m.txt -p swapped.csv --format csv");
  ASSERT_EQ(swapped.status, 0) << swapped.err;
  EXPECT_EQ(swapped.out, run(dir_, "compute -m m.txt -p plain.txt --format csv").out);
  // The first line of a file without a header is not computed; a note says so.
  dir_.write("headless.txt", "P0 116 41 0\nP1 116 40 0\n");
  const Result headless = run(dir_, "compute -m m.txt -p headless.txt");
  EXPECT_NE(headless.err.find("quendrill: line 1 of headless.txt is taken as the header line, "
                              "not as a point (--no-header reads it as a point)\n"),
            std::string::npos)
      << headless.err;
}

TEST_F(CommandLine, QuietSaysNothingButErrors) {
  std::string text = points;
  text += "X 1 2\n";  // skipped
  dir_.write("s.txt", text);
  const Result quiet = run(dir_, "compute -m m.txt -p s.txt -q");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  const Result default_model = run(dir_, "compute -p s.txt --quiet");
  EXPECT_EQ(default_model.err, "");
  const Result verbose = run(dir_, "compute -m m.txt -p s.txt -V");
  EXPECT_NE(verbose.err.find("quendrill: engine: exact, degree 36\n"), std::string::npos)
      << verbose.err;
  for (const char* command : {"info m.txt -q", "elements -q", "models -q", "info m.txt -V"})
    EXPECT_EQ(run(dir_, command).status, 0) << command;
  EXPECT_EQ(run(dir_, "compute -m m.txt -p none.txt -q").err,
            "quendrill: none.txt: cannot open: No such file or directory\n");
}

// The two engines: the fast one on request or above degree 360, agreeing with the exact one
// to the last printed digit.
TEST_F(CommandLine, EngineChoice) {
  const Result exact = run(dir_, "compute -m m.txt -p p.txt");
  const Result fast = run(dir_, "compute -m m.txt -p p.txt --engine fast --threads 2");
  ASSERT_EQ(exact.status, 0) << exact.err;
  ASSERT_EQ(fast.status, 0) << fast.err;
  std::istringstream a(exact.out), b(fast.out);
  std::string la, lb;
  std::getline(a, la);
  std::getline(b, lb);
  EXPECT_EQ(la, lb);  // the header
  int lines = 0;
  while (std::getline(a, la) && std::getline(b, lb)) {
    ++lines;
    ASSERT_EQ(la.size(), lb.size());
    const std::size_t fields = la.size() - 108;
    EXPECT_EQ(la.substr(0, fields), lb.substr(0, fields));
    for (int k = 0; k < 9; ++k) {
      const double x = std::stod(la.substr(fields + 12 * k, 12));
      const double y = std::stod(lb.substr(fields + 12 * k, 12));
      EXPECT_NEAR(x, y, 1.5e-4) << la << "\n" << lb;  // rounding of the last printed digit
    }
  }
  EXPECT_EQ(lines, 6);
  // Above degree 360 the fast engine is chosen without being asked.
  dir_.write("m400.txt",
             testing::native_text(testing::synthetic_earth_model(36)) + "400 400 0 0\n");
  const Result high = run(dir_, "compute -m m400.txt -p p.txt -o high.txt -q --allow-gaps");
  EXPECT_EQ(high.status, 0) << high.err;
  const std::string text = read_file(dir_.file("high.txt"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST_F(CommandLine, HelpWithAnExampleAndVersion) {
  for (const char* command : {"compute", "info", "grid"}) {
    const Result r = run(dir_, std::string(command) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string("Usage: quendrill ") + command + " [-m"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Examples:\n  quendrill " + std::string(command)), std::string::npos);
  }
  const Result v = run(dir_, "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string(version_text()) + "\n");
}

// A CSV result names the program that made it, with its version, before the model.
TEST_F(CommandLine, CsvNamesTheProgramAndItsVersion) {
  const Result csv = run(dir_, "compute -m m.txt -p p.txt --format csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("# program: " + std::string(version_text()) + "\n# model: m.txt\n", 0),
            0u)
      << csv.out;
}

TEST_F(CommandLine, InfoDescribesTheModel) {
  const auto model = testing::synthetic_earth_model(8);
  testing::write_gzip(dir_.file("g.gz"),
                      testing::gfc_text(model, "3.986004418e+14", "6378137.0", 8));
  const Result r = run(dir_, "info -m g.gz");
  ASSERT_EQ(r.status, 0) << r.err;
  char C20[64];  // as the file writes it, read back and shown with 16 digits
  std::snprintf(C20, sizeof C20, "C(2,0)            %.15e\n", model.front().C);
  for (const std::string& line : std::vector<std::string>{
           "format            ICGEM icgem1.0, gzip-compressed\n", "model             SYNTH\n",
           "GM                3.986004418e+14 m^3/s^2\n", "radius            6378137 m\n",
           "tide system       tide_free\n", "highest degree    8\n", "coefficients      42\n",
           std::string(C20), "     n            c_n   geoid [m]"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

TEST_F(CommandLine, EpochForTimeVariableTerms) {
  dir_.write("t.gfc",
             "earth_gravity_constant 3.986004415e14\nradius 6378136.3\nmax_degree 3\n"
             "end_of_head\ngfct 2 0 -4.84165e-4 0 20050101\ntrnd 2 0 1e-9 0\n"
             "gfc 2 1 0 0\ngfc 2 2 0 0\ngfc 3 0 9.57e-7 0\ngfc 3 1 0 0\ngfc 3 2 0 0\n"
             "gfc 3 3 0 0\n");
  const Result fixed = run(dir_, "compute -m t.gfc -p p.txt --format csv");
  EXPECT_NE(fixed.err.find("quendrill: note: t.gfc: 1 time-variable records (trnd, acos, asin) "
                           "not evaluated"),
            std::string::npos)
      << fixed.err;
  const Result quiet = run(dir_, "compute -m t.gfc -p p.txt --format csv --quiet");
  EXPECT_EQ(quiet.err.find("note"), std::string::npos);
  const Result at = run(dir_, "compute -m t.gfc -p p.txt --format csv --epoch 2015-01-01");
  EXPECT_EQ(at.status, 0) << at.err;
  EXPECT_NE(at.out, fixed.out);
  // The results say the epoch they hold.
  EXPECT_NE(at.out.find("# epoch: 2015-01-01"), std::string::npos) << at.out;
  EXPECT_EQ(fixed.out.find("# epoch"), std::string::npos) << fixed.out;
}

// The manual's table of elements (docs/elements.md) is the element table: the output of
// `quendrill elements --markdown` stands in it as it is.
TEST_F(CommandLine, TheManualShowsTheElementTable) {
  const Result r = run(dir_, "elements --markdown");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("| `T_zz` | E | radial disturbing gravity gradient |"), std::string::npos);
  const std::string page = read_file(std::string(QUENDRILL_SOURCE_DIR) + "/docs/elements.md");
  EXPECT_NE(page.find(r.out), std::string::npos)
      << "docs/elements.md lacks the table of 'quendrill elements --markdown':\n"
      << r.out;
}

}  // namespace
}  // namespace quendrill
