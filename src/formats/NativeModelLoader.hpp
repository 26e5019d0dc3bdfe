// The console program's reading of its own model format: one header line "GM/1e14 a",
// then records n m C S ..., read with the free-format record reader.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quendrill {

// Reads the model file `path` (one header line, then records n m C S ...) into CNM and
// SNM at n(n+1)/2 + m for 1 <= n <= MAXN, 0 <= m <= n; n and m are the nearest integers,
// halves away from zero. Records with fewer than four values are passed over, and so are
// records of degree below 1 or above MAXN and of order below 0 or above the degree; a
// later record of a pair replaces an earlier one. Afterwards MAXN is lowered to the
// degree of the last four-value record when that is smaller; a file without such a
// record, or whose last degree is negative, gives MAXN 0. The file is read once; one that
// cannot be read gives MAXN 0.
void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN);
// The same on the text of a model file in memory. Returns false when a record (a line with
// four or more values) holds a value that is not a number (the record reader reads it as
// -1) among its first four: such a file is no model, whatever the console program made
// of it.
bool load_model_text(std::string_view text, std::span<double> CNM, std::span<double> SNM,
                     int& MAXN);

// The console dialogue's model file in one reading: the recognition of ISMDCSFILE, then
// load_model_coefficients. Returns the faults as ISMDCSFILE counts them (0: accepted), one
// more for a file whose records hold a value that is not a number.
int load_console_model(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                       int& MAXN);

// The first four values of a native model record by the console program's rules: the
// line (without its terminator) cut to 800 characters and split by the record reader's
// separators. Returns the number of fields found, at most 4; numbers[k] tells whether
// field k is a number, values[k] its value (-1 when it is not, as the record reader has it).
struct NativeRecordFields {
  std::string_view fields[4];
  double values[4];
  bool numbers[4];
};
int native_record_fields(std::string_view line, NativeRecordFields& r);

// Nearest integer, halves away from zero, clamped to the int range.
int nearest_int(double x);

}  // namespace quendrill
