// The console dialogue: the program started without arguments asks for a model file and a
// point file, computes every point into output.txt and waits for a final integer.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "dialogue/ConsoleText.hpp"
#include "engine/PointEngine.hpp"

namespace quendrill {

// One value typed on the keyboard, read in free format: empty lines and leading blanks are
// passed over; a value in apostrophes or quotation marks ends at the matching mark (a
// doubled mark stands for one) and may hold blanks, commas and slashes; any other value
// ends at a blank, comma or slash. The rest of the line is dropped. The value keeps at most
// 800 characters, without trailing blanks. A line starting with a comma or a slash gives
// an empty value. nullopt when the input ends before a value. `cut_at_slash`, when given,
// tells whether an unquoted value ended at a slash (an absolute path typed without quotes).
std::optional<std::string> read_keyboard_value(std::istream& in, bool* cut_at_slash = nullptr);

enum class PointLoopStatus { Done, OutputNotCreated, OutputNotWritten };

// The point loop: reads the point file `point_path`, writes its header and one line per
// record with at least four values to `output_path`, computed by `engine`. The file is
// written under a temporary name beside `output_path` and renamed over it when complete,
// so an earlier result survives a failed run. `header_written` is called once the header
// line is out.
// Records after the first 1001 that fail the recogniser's test are computed as the console
// program computes them and listed on `diagnostics`.
PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   PointEngine& engine, const std::function<void()>& header_written,
                                   std::ostream& diagnostics);

// The console dialogue: asks for the model file and the point file, computes every point
// into output.txt in the current directory and waits for a final integer. Returns the exit
// status: 0 after a completed computation, 1 after any failure. threads: 0 = all cores.
// What the console texts cannot say (the name of a file not found, records beyond the
// recogniser's sample that fail its test) goes to `diagnostics`, in English; nullptr:
// standard error.
int run_dialogue(std::istream& keyboard, std::ostream& console, ConsoleEncoding encoding,
                 int threads = 0, std::ostream* diagnostics = nullptr);

}  // namespace quendrill
