// The two recognisers of the console program's files, on a file: ISMDCSFILE must count the
// faults that the recognition of the text in memory counts (the dialogue's one reading of
// its model), and the counts stay in their ranges.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/Triangle.hpp"
#include "formats/FileRecognition.hpp"
#include "formats/NativeModelLoader.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace quendrill;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::MemoryFile file(data, size);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // as both readers do

  int KND = -1;
  ISMDCSFILE(file.path(), KND);
  check(KND >= 0 && KND <= 2, "ISMDCSFILE: 0 to 2 faults");
  check(KND == model_file_faults(text), "the recognition of the text counts as ISMDCSFILE");

  // A degree limit of 30 (the dialogue's is 360): the same rules, smaller arrays.
  std::vector<double> CNM(triangle_alloc(30), 0.0), SNM(CNM.size(), 0.0);
  int MAXN = 30;
  const int loaded = load_console_model(file.path(), CNM, SNM, MAXN);
  check(KND > 0 ? loaded == KND : (loaded == 0 || loaded == 1),
        "load_console_model: the faults of the recognition, or one for a value that is no number");
  check(MAXN >= 0 && MAXN <= 30, "the degree limit within 0 ... 30");

  for (int KHEAD : {0, 1, 2}) {
    int points = -1;
    ISPNTFILE(file.path(), KHEAD, points);
    check(points == 0 || points == 1, "ISPNTFILE: accepted or rejected");
  }
  return 0;
}
