// The CSV result of the command line: a header row with the column names and units, then
// one row per point with every value at full precision (the shortest decimal that reads
// back as the same double).
#pragma once

#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/PointBatch.hpp"
#include "formats/ColumnPointReader.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

// The header row, ending in a line feed: name (when the points have names), lon, lat, h,
// then the nine elements.
std::string csv_header(const PointColumns& columns);

// x as the shortest decimal text that converts back to x.
std::string shortest_text(double x);

class CsvPointWriter final : public PointWriter {
 public:
  CsvPointWriter(AtomicFile& out, const PointColumns& columns) : out_(out), columns_(columns) {}
  void write(const PointBatch& batch) override;

 private:
  AtomicFile& out_;
  PointColumns columns_;
  std::string text_;
  std::vector<std::string_view> fields_;
};

}  // namespace quendrill
