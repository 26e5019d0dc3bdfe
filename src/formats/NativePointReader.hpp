// The console program's calculation-point files: one header line, then records
// name lon lat h ..., read with the free-format record reader.
#pragma once

#include <string>

#include "core/PointBatch.hpp"
#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

// Records with fewer than four values are passed over; values that are not numbers read
// as -1, as the record reader reads them.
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

}  // namespace quendrill
