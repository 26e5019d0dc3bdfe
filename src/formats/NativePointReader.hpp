// The console program's calculation-point files: one header line, then records
// name lon lat h ..., read with the free-format record reader.
#pragma once

#include <string>
#include <vector>

#include "core/PointBatch.hpp"
#include "formats/ColumnPointReader.hpp"
#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

// Records with fewer than four values are passed over; values that are not numbers read
// as -1, as the record reader reads them.
// The recogniser (ISPNTFILE) checks the first 1001 records; the reader applies the same
// test to every later record and reports those that fail it, and those whose longitude,
// latitude or height is not a number (read as -1, within the test's bounds); they are
// computed as the console program computes them, so output.txt keeps its lines.
class NativePointReader final : public PointReader {
 public:
  // The number of records ISPNTFILE checks before it accepts a file.
  static constexpr long recognised_records = 1001;

  explicit NativePointReader(const std::string& path);
  // The header line without trailing blanks ("" for a file without lines).
  const std::string& header() const { return header_; }
  bool read(PointBatch& batch, std::size_t max_points) override;

  // Records after the first 1001 that fail the recogniser's test or hold a coordinate that
  // is not a number: their number and the first ten, with the reason and what became of
  // the record.
  long unrecognised_count() const { return unrecognised_count_; }
  const std::vector<SkippedRecord>& first_unrecognised() const { return first_unrecognised_; }

 private:
  void check_late_record(int SN);

  LineReader in_;
  std::string header_;
  std::string line_;
  RecordValues REC_{};
  long records_ = 0;  // records (lines with values) read so far
  long unrecognised_count_ = 0;
  std::vector<SkippedRecord> first_unrecognised_;
};

}  // namespace quendrill
