// A main() for the fuzz targets where libFuzzer is not at hand (g++ builds): runs the target
// once on every file named on the command line, or on every file of the folders named, so
// that the seed corpus and the regression inputs of each target run with the unit tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int run_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;
  for (int k = 1; k < argc; ++k) {
    const std::filesystem::path p(argv[k]);
    if (!std::filesystem::exists(p)) continue;  // a target without regression inputs
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p)) {
        if (e.is_regular_file()) runs += run_file(e.path());
      }
    } else {
      runs += run_file(p);
    }
  }
  std::printf("%d inputs run\n", runs);
  return runs > 0 ? 0 : 1;
}
