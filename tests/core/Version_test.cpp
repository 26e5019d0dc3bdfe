// What a build calls itself: cmake/QuendrillVersion.cmake (run at every build) on git trees
// made for the test, and the text this build was given.
#include "core/Version.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/TestFiles.hpp"

namespace quendrill {
namespace {

using testing::TempDir;

// Runs the version script on the tree `source` and returns the text it generated
// (Version.cpp) and the CPack version it recorded.
struct Generated {
  std::string cpp, info;
};
Generated generate(const TempDir& dir, const std::string& source) {
  const std::string out = dir.file("Version.cpp"), info = dir.file("info.cmake");
  const std::string command = std::string(QUENDRILL_CMAKE) + " -DVERSION=0.3.0 -DSOURCE_DIR='" +
                              source + "' -DGIT=" + QUENDRILL_GIT +
                              " -DTEMPLATE=" + QUENDRILL_SOURCE_DIR +
                              "/src/core/Version.cpp.in -DOUTPUT='" + out + "' -DINFO='" + info +
                              "' -P " + QUENDRILL_SOURCE_DIR + "/cmake/QuendrillVersion.cmake";
  const testing::CommandResult r = testing::run_in_directory(dir, command);
  EXPECT_EQ(r.status, 0) << r.err;
  return {testing::read_file(out), testing::read_file(info)};
}

// git in the tree of `dir`, with an author of its own (no global configuration needed).
std::string git(const TempDir& dir, const std::string& args) {
  const testing::CommandResult r = testing::run_in_directory(
      dir, std::string(QUENDRILL_GIT) + " -C tree -c user.name=t -c user.email=t@example.org " +
               "-c commit.gpgsign=false -c tag.gpgsign=false " + args);
  EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  return r.out.substr(0, r.out.find('\n'));
}

// Two commits call themselves differently, each by its own commit, without a configure
// step in between; the release tag v<number> on a commit makes it the release.
TEST(VersionScript, NamesTheCommitOfADevelopmentBuildAndNotOfARelease) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "tree");
  const std::string tree = dir.file("tree");
  git(dir, "init -q");
  git(dir, "commit -q --allow-empty -m first");
  const std::string first = git(dir, "rev-parse --short=12 HEAD");
  const Generated one = generate(dir, tree);
  EXPECT_NE(one.cpp.find("\"quendrill 0.3.0 (development build, git " + first + ")\""),
            std::string::npos)
      << one.cpp;
  EXPECT_NE(one.cpp.find("development_commit() { return \"" + first + "\"; }"), std::string::npos)
      << one.cpp;
  EXPECT_NE(one.info.find("QUENDRILL_PACKAGE_VERSION \"0.3.0~git"), std::string::npos) << one.info;

  git(dir, "commit -q --allow-empty -m second");
  const std::string second = git(dir, "rev-parse --short=12 HEAD");
  ASSERT_NE(first, second);
  const Generated two = generate(dir, tree);
  EXPECT_NE(two.cpp, one.cpp);
  EXPECT_NE(two.cpp.find("git " + second + ")"), std::string::npos) << two.cpp;

  // Tags of other versions leave it a development build.
  git(dir, "tag v0.2.0");
  EXPECT_EQ(generate(dir, tree).cpp, two.cpp);
  git(dir, "tag v0.3.0");
  const Generated release = generate(dir, tree);
  EXPECT_NE(release.cpp.find("version_text() { return \"quendrill 0.3.0\"; }"), std::string::npos)
      << release.cpp;
  EXPECT_NE(release.cpp.find("development_commit() { return \"\"; }"), std::string::npos);
  EXPECT_NE(release.info.find("QUENDRILL_PACKAGE_VERSION \"0.3.0\""), std::string::npos)
      << release.info;
}

// A source archive is the number alone: outside git, and unpacked into the folder of
// another git repository (whose commits are not the sources').
TEST(VersionScript, ASourceArchiveIsTheNumberAlone) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "tree/unpacked");
  const Generated outside = generate(dir, dir.file("tree/unpacked"));
  EXPECT_NE(outside.cpp.find("version_text() { return \"quendrill 0.3.0\"; }"), std::string::npos)
      << outside.cpp;
  git(dir, "init -q");
  git(dir, "commit -q --allow-empty -m other");
  EXPECT_EQ(generate(dir, dir.file("tree/unpacked")).cpp, outside.cpp);
}

// The text this build was given agrees with its parts.
TEST(Version, TextIsTheNumberAndTheCommit) {
  EXPECT_EQ(version_number(), QUENDRILL_PROJECT_VERSION);
  const std::string number(version_number()), commit(development_commit());
  EXPECT_EQ(version_text(),
            commit.empty() ? "quendrill " + number
                           : "quendrill " + number + " (development build, git " + commit + ")");
}

}  // namespace
}  // namespace quendrill
