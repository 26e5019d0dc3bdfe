// The CSV result of the command line: a header row with the column names and units, then
// one row per point with every value at full precision (the shortest decimal that reads
// back as the same double).
#pragma once

#include <span>
#include <string>

#include "core/Elements.hpp"
#include "core/Errors.hpp"
#include "core/PointBatch.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

// The header row, ending in a line feed: name (when the points have names), lon, lat, h,
// then the elements, each titled name[unit].
std::string csv_header(bool with_names, std::span<const Element> elements);

// x as the shortest decimal text that converts back to x.
std::string shortest_text(double x);

class CsvPointWriter final : public PointWriter {
 public:
  // The batches' values hold `elements` per point.
  CsvPointWriter(AtomicFile& out, bool with_names, std::span<const Element> elements);
  void write(const PointBatch& batch) override;

 private:
  AtomicFile& out_;
  bool with_names_;
  std::size_t count_;
  std::string text_;
};

}  // namespace quendrill
