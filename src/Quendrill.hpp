// The program driver: the console dialogue, the loading of a model coefficient file and
// the loop over the points of a calculation-point file with the result file.
#pragma once

#include <cmath>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ConsoleText.hpp"
#include "CoreTypes.hpp"

namespace quendrill {

// Highest degree the program computes.
inline constexpr int max_degree_exact = 360;

// One value typed on the keyboard, read in free format: empty lines and leading blanks are
// passed over; a value in apostrophes or quotation marks ends at the matching mark (a
// doubled mark stands for one) and may hold blanks, commas and slashes; any other value
// ends at a blank, comma or slash. The rest of the line is dropped. The value keeps at most
// 800 characters, without trailing blanks. A line starting with a comma or a slash gives
// an empty value. nullopt when the input ends before a value.
std::optional<std::string> read_keyboard_value(std::istream& in);

// The normal ellipsoid of the program with its derived constants.
GrsVector reference_grs();

// Reads the model file `path` (one header line, then records n m C S ...) into CNM and
// SNM at n(n+1)/2 + m for 1 <= n <= MAXN, 0 <= m <= n; n and m are the nearest integers,
// halves away from zero. Records with fewer than four values are passed over, and so are
// records of degree below 1 or above MAXN and of order below 0 or above the degree.
// Afterwards MAXN is lowered to the degree of the last four-value record when that is
// smaller; a file without such a record, or whose last degree is negative, gives MAXN 0.
void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN);

// A number in a 12-character field, fixed point with 4 decimals, right-aligned; 12
// asterisks when it does not fit; NaN, Infinity, -Infinity as words; a negative value
// that rounds to zero is written without its sign.
void format_field(double value, char field[12]);
// A result line: the record without its trailing blanks, then the nine fields.
void append_point_line(std::string& out, std::string_view record, const GvmVector& GVM);

// The reuse of the Legendre functions along a parallel: they are evaluated again only when
// the geocentric latitude of a point differs by more than 3e-5 degrees (strictly) from the
// latitude of their last evaluation, not from that of the previous point.
class LegendreReuse {
 public:
  // True when the functions must be evaluated for a point of geocentric latitude `lat`
  // (degrees); the latitude is then remembered.
  bool evaluate(double lat) {
    if (std::fabs(lat - last_) > 3e-5) {
      last_ = lat;
      return true;
    }
    return false;
  }

 private:
  double last_ = 999.0;  // differs from every latitude
};

enum class PointLoopStatus { Done, OutputNotCreated, OutputNotWritten };

// The point loop: reads the point file `point_path` (one header line, then records
// name lon lat h ...), writes the header and one line per record with at least four
// values to `output_path`, computing the nine elements from the reduced model. The file is
// written under a temporary name beside `output_path` and renamed over it when complete,
// so an earlier result survives a failed run. `header_written` is called once the header
// line is out.
PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   int MAXN, std::span<const double> CNM,
                                   std::span<const double> SNM, const GrsVector& GRS,
                                   const std::function<void()>& header_written);

// The console dialogue: asks for the model file and the point file, computes every point
// into output.txt in the current directory and waits for a final integer. Returns the exit
// status: 0 after a completed computation, 1 after any failure.
int run_dialogue(std::istream& keyboard, std::ostream& console, ConsoleEncoding encoding);

}  // namespace quendrill
