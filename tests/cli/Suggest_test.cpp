#include "cli/Suggest.hpp"

#include <gtest/gtest.h>

namespace quendrill {
namespace {

// The optimal string alignment distance, counted by hand: each case names its edits.
TEST(EditDistance, CountsInsertionsDeletionsSubstitutionsAndTranspositions) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  const Case cases[] = {
      {"threads", "threads", 0},
      {"threds", "threads", 1},  // one insertion
      {"pixle", "pixel", 1},
      {"grdi", "grid", 1},  // one transposition
      {"zetta", "zeta", 1},
      {"Robinson", "robinson", 0},  // case does not count
      {"", "abc", 3},
      {"kitten", "sitting", 3},  // 2 substitutions, 1 insertion
      {"ca", "abc", 3},          // no transposition of non-neighbours in this distance
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

TEST(NearestName, SuggestsOnlyWhatIsNearAndUnambiguous) {
  const std::vector<std::string> options = {"--threads",    "--format", "--output", "-o",
                                            "--max-degree", "--model",  "-m"};
  EXPECT_EQ(nearest_name("--threds", options), "--threads");
  EXPECT_EQ(nearest_name("--fromat", options), "--format");
  EXPECT_EQ(nearest_name("--max-deg", options), "--max-degree");  // an abbreviation
  EXPECT_EQ(nearest_name("--mo", options), "--model");            // beginning of one name
  EXPECT_EQ(nearest_name("--bogus", options), std::nullopt);      // nothing near
  EXPECT_EQ(nearest_name("-x", options), std::nullopt);           // -o and -m equally near
  EXPECT_EQ(did_you_mean("--threds", options), " (did you mean '--threads'?)");
  EXPECT_EQ(did_you_mean("--bogus", options), "");
}

}  // namespace
}  // namespace quendrill
