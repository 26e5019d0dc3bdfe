// The links of the front page and of the manual in docs/: every relative link leads to a
// file of the repository and, with a #fragment, to a heading of that page (as GitHub
// makes anchors of headings), so that pages moved or renamed leave no dead link.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

namespace fs = std::filesystem;

// The anchor GitHub gives a heading: lower case, punctuation but '-' and '_' dropped,
// blanks as '-'.
std::string anchor_of(const std::string& heading) {
  std::string a;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80) {
      a += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      a += '-';
    }
  }
  return a;
}

std::set<std::string> anchors(const std::string& text) {
  std::set<std::string> found;
  std::istringstream in(text);
  bool fence = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fence = !fence;
    if (fence || line.empty() || line[0] != '#') continue;
    const std::size_t start = line.find_first_not_of('#');
    if (start != std::string::npos && line[start] == ' ')
      found.insert(anchor_of(line.substr(start + 1)));
  }
  return found;
}

std::vector<std::string> pages() {
  const fs::path source(QUENDRILL_SOURCE_DIR);
  std::vector<std::string> list{"README.md"};
  for (const auto& e : fs::directory_iterator(source / "docs"))
    if (e.path().extension() == ".md") list.push_back("docs/" + e.path().filename().string());
  return list;
}

class ManualPage : public ::testing::TestWithParam<std::string> {};

TEST_P(ManualPage, EveryLinkLeadsToAFileAndHeading) {
  const fs::path source(QUENDRILL_SOURCE_DIR);
  const fs::path page = source / GetParam();
  const std::string text = testing::read_file(page.string());
  // Every "](target)" of the page (std::regex would do, but GCC 12 warns about its
  // internals under the sanitizers).
  for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const std::size_t close = text.find_first_of(") \n", at + 2);
    if (close == std::string::npos || text[close] != ')') continue;
    const std::string target = text.substr(at + 2, close - at - 2);
    if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
    const std::size_t hash = target.find('#');
    const std::string file = target.substr(0, hash);
    const fs::path resolved = file.empty() ? page : page.parent_path() / file;
    EXPECT_TRUE(fs::exists(resolved)) << GetParam() << ": " << target << " leads nowhere";
    if (hash != std::string::npos && fs::is_regular_file(resolved)) {
      const std::set<std::string> headings = anchors(testing::read_file(resolved.string()));
      EXPECT_TRUE(headings.count(target.substr(hash + 1)) == 1)
          << GetParam() << ": " << target << " names no heading of " << resolved;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualPage, ::testing::ValuesIn(pages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quendrill
