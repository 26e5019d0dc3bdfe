// The program driver: the console dialogue, the loading of a model coefficient file and
// the loop over the points of a calculation-point file with the result file.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ConsoleText.hpp"
#include "CoreTypes.hpp"
#include "LineReader.hpp"
#include "PickRecord.hpp"
#include "engine/PointEngine.hpp"
#include "engine/PointPipeline.hpp"
#include "output/ResultFile.hpp"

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

// The records of a model file that the loader reads, in file order: every line after the
// header with at least four values, as (n, m, C, S) with n and m rounded as above. Returns
// false when there is no such record; otherwise last_degree is the degree of the last.
// read_error (when given) tells whether reading stopped on an error of the file system;
// header (when given) receives the header line. The file is opened and read once.
bool scan_model_records(const std::string& path,
                        const std::function<void(int n, int m, double C, double S)>& visit,
                        int& last_degree, bool* read_error = nullptr,
                        std::string* header = nullptr);

// A number in a 12-character field, fixed point with 4 decimals, right-aligned; 12
// asterisks when it does not fit; NaN, Infinity, -Infinity as words; a negative value
// that rounds to zero is written without its sign.
void format_field(double value, char field[12]);
// A result line: the record without its trailing blanks, then the nine fields.
void append_point_line(std::string& out, std::string_view record, const GvmVector& GVM);

// The points of a point file: one header line, then records name lon lat h ...; records
// with fewer than four values are passed over, non-numeric values read as -1.
class NativePointReader final : public PointReader {
 public:
  explicit NativePointReader(const std::string& path);
  // The header line without trailing blanks ("" for a file without lines).
  const std::string& header() const { return header_; }
  bool read(PointBatch& batch, std::size_t max_points) override;

 private:
  LineReader in_;
  std::string header_;
  std::string line_;
  RecordValues REC_{};
};

// The lines of output.txt: each record followed by its nine fields.
class TextPointWriter final : public PointWriter {
 public:
  explicit TextPointWriter(ResultFile& out) : out_(out) {}
  void write(const PointBatch& batch) override;

 private:
  ResultFile& out_;
  std::string text_;
};

// A loaded model (CNM, SNM for degree MAXN) reduced by the normal field of GRS: the even
// zonal coefficients to degree 80 (the arrays must hold degree 80).
ReducedModel reduce_native_model(std::vector<double> CNM, std::vector<double> SNM, int MAXN,
                                 const GrsVector& GRS);

enum class PointLoopStatus { Done, OutputNotCreated, OutputNotWritten };

// The point loop: reads the point file `point_path`, writes its header and one line per
// record with at least four values to `output_path`, computed by `engine`. The file is
// written under a temporary name beside `output_path` and renamed over it when complete,
// so an earlier result survives a failed run. `header_written` is called once the header
// line is out.
PointLoopStatus compute_point_file(const std::string& point_path, const std::string& output_path,
                                   PointEngine& engine,
                                   const std::function<void()>& header_written);

// The console dialogue: asks for the model file and the point file, computes every point
// into output.txt in the current directory and waits for a final integer. Returns the exit
// status: 0 after a completed computation, 1 after any failure. threads: 0 = all cores.
int run_dialogue(std::istream& keyboard, std::ostream& console, ConsoleEncoding encoding,
                 int threads = 0);

}  // namespace quendrill
