#include "cli/ModelLookup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/Errors.hpp"
#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// $QUENDRILL_DATA for the lifetime of the object.
struct DataVariable : testing::ScopedEnv {
  explicit DataVariable(const std::string& value) : ScopedEnv("QUENDRILL_DATA", value) {}
};

const std::string repository_data = std::string(QUENDRILL_SOURCE_DIR) + "/data";

TEST(DataFolders, EnvironmentThenInstalledThenSourceTree) {
  DataVariable env("/first:/second");
  const std::vector<DataFolder> folders = data_folders();
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0].path, "/first");
  EXPECT_EQ(folders[1].path, "/second");
  EXPECT_EQ(folders[1].origin, "$QUENDRILL_DATA");
  EXPECT_EQ(folders[2].origin, "installed");
  EXPECT_EQ(folders[3].path, repository_data);
}

// -m takes a file as it is, or a name looked up in the data folders: NAME, NAME.gfc.gz,
// NAME.gfc or NAME.gz in any case, the first folder first.
TEST(FindModelFile, ByNameInTheDataFolders) {
  TempDir first, second;
  DataVariable env(first.path().string() + ":" + second.path().string());
  const std::string gfc = first.write("EIGEN-6C4.gfc", "x");
  const std::string later = second.write("eigen-6c4.gfc.gz", "x");
  const std::string gz = second.write("goco06s.gz", "x");
  const std::string plain = second.write("jgm3", "x");
  EXPECT_EQ(find_model_file("EIGEN-6C4", true), gfc);
  EXPECT_EQ(find_model_file("eigen-6c4", true), gfc);  // any case, first folder first
  EXPECT_EQ(find_model_file("goco06s", true), gz);
  EXPECT_EQ(find_model_file("jgm3", true), plain);
  EXPECT_EQ(find_model_file("eigen-6c4.gfc.gz", true), later);  // a full name is exact
  // A file that exists is taken as it is, a path with a folder too.
  EXPECT_EQ(find_model_file(gfc, true), gfc);
  EXPECT_EQ(find_model_file("no/such/model.gfc", true), "no/such/model.gfc");
  // The default: EGM96 of the repository's data folder.
  EXPECT_EQ(find_model_file("", true), repository_data + "/egm96.gfc.gz");
  EXPECT_EQ(find_model_file("EGM96", true), repository_data + "/egm96.gfc.gz");
}

TEST(FindModelFile, ANameFoundNowhereListsWhereItLooked) {
  TempDir first;
  DataVariable env(first.path().string());
  try {
    find_model_file("egm69", true);
    FAIL() << "found";
  } catch (const InputError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("egm69: no such file, nor a model of that name in the data folders "
                         "(did you mean 'egm96'?). Looked in: " +
                             first.path().string() + " ($QUENDRILL_DATA), ",
                         0),
              0u)
        << what;
    EXPECT_NE(what.find(repository_data + " (source tree)"), std::string::npos) << what;
  }
}

TEST(DataModels, ListsTheModelsAndNothingElse) {
  TempDir first;
  DataVariable env(first.path().string());
  first.write("tiny.gfc",
              "begin_of_head\nmodelname tiny\nearth_gravity_constant 3.986004415e14\n"
              "radius 6378136.3\nmax_degree 2\nerrors no\nend_of_head\ngfc 2 0 -4.8e-4 0\n");
  first.write("notes.txt", "not a model at all\n");
  first.write("egm96.gfc",
              "begin_of_head\nmax_degree 2\nearth_gravity_constant 3.986004415e14\n"
              "radius 6378136.3\nend_of_head\ngfc 2 0 -4.8e-4 0\n");
  const std::vector<DataModel> models = data_models();
  std::vector<std::string> names;
  for (const DataModel& m : models) names.push_back(m.name + (m.shadowed ? " (shadowed)" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"egm96", "tiny", "egm96 (shadowed)"}));
}

}  // namespace
}  // namespace quendrill
