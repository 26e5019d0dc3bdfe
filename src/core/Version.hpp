// What this build of quendrill calls itself. The number is CMake's project(VERSION); a
// development build (a git checkout whose HEAD is not the release tag v<number>) also
// names its commit, written at every build by cmake/QuendrillVersion.cmake into the
// generated Version.cpp, so that two commits never call themselves the same.
#pragma once

#include <string_view>

namespace quendrill {

// "0.3.0"
std::string_view version_number();
// The commit of a development build ("1a2b3c4d5e6f"); empty for a release or a build
// outside git.
std::string_view development_commit();
// "quendrill 0.3.0", or "quendrill 0.3.0 (development build, git 1a2b3c4d5e6f)": what
// --version prints and the results record (CSV comment lines, netCDF source and history).
std::string_view version_text();
// The date of the commit built (YYYY-MM-DD; outside git, of the build): the man pages'.
std::string_view version_date();

}  // namespace quendrill
