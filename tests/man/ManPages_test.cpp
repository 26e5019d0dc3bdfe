// The man pages as man shows them: each renders without a warning, lists every option
// that --help lists, and is installed by cmake --install.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

std::vector<std::string> pages() {
  std::vector<std::string> list;
  std::istringstream in(QUENDRILL_MAN_PAGES);
  for (std::string page; std::getline(in, page, ',');) list.push_back(page);
  return list;
}

std::string page_file(const std::string& page) {
  return std::string(QUENDRILL_BUILD_DIR) + "/man/" + page + ".1";
}

// The option names of a --help text: the words of its option lines that begin with '-'
// ("-m,--model MODEL" gives -m and --model).
std::set<std::string> help_options(const std::string& help) {
  std::set<std::string> names;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line.substr(2, line.find(' ', 2) - 2));
    for (std::string name; std::getline(words, name, ',');) names.insert(name);
  }
  return names;
}

class ManPage : public ::testing::TestWithParam<std::string> {};

// groff, which man runs, with every warning on; mandoc's checks of the man language
// where mandoc is installed.
TEST_P(ManPage, RendersWithoutWarnings) {
  const std::string file = page_file(GetParam());
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  TempDir dir;
  const testing::CommandResult groff = testing::run_in_directory(
      dir, std::string(QUENDRILL_GROFF) + " -ww -man -Tutf8 -z '" + file + "'");
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.err, "") << file;
  if (*QUENDRILL_MANDOC) {
    const testing::CommandResult lint = testing::run_in_directory(
        dir, std::string(QUENDRILL_MANDOC) + " -Tlint -Wwarning '" + file + "'");
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out + lint.err, "") << file;
  }
}

// The OPTIONS section is made from the definitions --help prints: no option is missing.
// (Rendered on long lines without hyphenation, so that every option stays one word.)
TEST_P(ManPage, ListsEveryOptionOfHelp) {
  const std::string page = GetParam();
  const std::string command =
      page == "quendrill" ? "" : page.substr(std::string("quendrill-").size());
  TempDir dir;
  const testing::CommandResult help =
      testing::run_in_directory(dir, std::string(QUENDRILL_BINARY) + " " + command + " --help");
  ASSERT_EQ(help.status, 0) << help.err;
  const std::set<std::string> options = help_options(help.out);
  ASSERT_GT(options.size(), 1u) << help.out;
  const testing::CommandResult text = testing::run_in_directory(
      dir, std::string(QUENDRILL_GROFF) + " -man -Tascii -P-cbou -rHY=0 -rLL=300n '" +
               page_file(page) + "'");
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string options_section =
      text.out.substr(text.out.find("\nOPTIONS\n"), std::string::npos);
  for (const std::string& option : options)
    EXPECT_NE(options_section.find(option), std::string::npos) << page << " lacks " << option;
  // The synopsis is the usage line.
  const std::size_t start = help.out.find("Usage: ") + 7;
  const std::string usage =
      help.out.substr(start, help.out.find('\n', start) - start).substr(0, 20);
  EXPECT_NE(text.out.find(usage), std::string::npos) << usage;
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::ValuesIn(pages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Every command has its page, and cmake --install puts each (compressed) where man finds
// it.
TEST(ManPages, OnePagePerCommandInstalled) {
  TempDir dir;
  const testing::CommandResult help =
      testing::run_in_directory(dir, std::string(QUENDRILL_BINARY) + " --help");
  const std::string commands = help.out.substr(help.out.find("Subcommands:\n"));
  std::set<std::string> expected{"quendrill"};
  std::istringstream in(commands);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("  ", 0) == 0)
    expected.insert("quendrill-" + line.substr(2, line.find(' ', 2) - 2));
  const std::vector<std::string> listed = pages();
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);

  const testing::CommandResult install = testing::run_in_directory(
      dir, std::string(QUENDRILL_CMAKE) + " --install '" + QUENDRILL_BUILD_DIR + "' --prefix '" +
               dir.file("prefix") + "' --component quendrill");
  ASSERT_EQ(install.status, 0) << install.err;
  for (const std::string& page : expected) {
    const std::string installed =
        dir.file("prefix") + "/" + QUENDRILL_INSTALL_MANDIR + "/man1/" + page + ".1.gz";
    EXPECT_TRUE(std::filesystem::exists(installed)) << installed;
    const testing::CommandResult same = testing::run_in_directory(
        dir, "gzip -dc '" + installed + "' | cmp - '" + page_file(page) + "'");
    EXPECT_EQ(same.status, 0) << installed << " is not " << page_file(page);
  }
}

}  // namespace
}  // namespace quendrill
