// Recognition of the console program's two input files by sampling their first lines with
// the free-format record reader.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "formats/FreeFormatRecord.hpp"

namespace quendrill {

// Recognises a model coefficient file by its header (GM in 1e14 m^3/s^2 within
// 3.98..3.99, semi-major axis within 6378100..6378140 m) and its first 1000 lines after
// the header (degree >= 0.5, order >= -0.5, |C| <= 1, |S| <= 1 for the values present).
// KND = number of faults, 0 = accepted; 1 for a file that cannot be read or is empty, or a
// faulty record; up to 2 for the header. GMFL: file name without trailing blanks.
void ISMDCSFILE(const std::string& GMFL, int& KND);
// The same tests on the text of a model file already in memory; returns KND.
int model_file_faults(std::string_view text);

// The lines of a text in memory as LineReader gives them to the console program's
// routines: without LF or CR LF, cut to 800 characters, counted from 1.
class ConsoleLines {
 public:
  explicit ConsoleLines(std::string_view text) : rest_(text) {}
  bool next(std::string_view& line);
  long number() const { return number_; }  // of the line last returned

 private:
  std::string_view rest_;
  long number_ = 0;
};

// The bound of ISMDCSFILE on the C and S of a record: a fully normalized coefficient of a
// real model is at most 1 in magnitude (C(0,0) is 1; the Earth's largest beyond it is
// C(2,0), -4.8e-4). The command line's readers hold every format's coefficients (and
// sigmas) of degree 2 and above to it.
inline constexpr double max_normalized_coefficient = 1.0;
inline bool beyond_normalized_bound(double x) { return std::fabs(x) > max_normalized_coefficient; }

// The faults of a model file's header line (0 to 2) and of one line of its sample (0 or 1)
// by the tests of ISMDCSFILE; REC is the record reader's work array.
int model_header_faults(std::string_view line, RecordValues& REC);
int model_record_faults(std::string_view line, RecordValues& REC);

// Recognises a calculation-point file: KHEAD header lines, then records whose longitude
// (value 2) lies within -180.1..360.1 and latitude (value 3) within -90.1..90.1 (the
// single-precision neighbours of these decimals), until the end of the file or 1001
// passing records. KND = 0 accepted, 1 rejected (also for a file shorter than KHEAD).
void ISPNTFILE(const std::string& INFL, int KHEAD, int& KND);

// The test ISPNTFILE applies to each record of SN > 0 values REC[1..SN]: at least three
// values, the longitude (value 2) within -180.1..360.1 and the latitude (value 3) within
// -90.1..90.1 (single-precision bounds).
bool point_record_recognised(const RecordValues& REC, int SN);

}  // namespace quendrill
