// The console program's result lines: each point record as read, followed by its
// elements (the console program's nine) in fields of 12 characters with 4 decimals.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/Elements.hpp"
#include "core/PointBatch.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

// A number in a 12-character field, fixed point with 4 decimals, right-aligned; 12
// asterisks when it does not fit; NaN, Infinity, -Infinity as words; a negative value
// that rounds to zero is written without its sign.
void format_field(double value, char field[12]);
// A result line: the record without its trailing blanks, then a field per value.
void append_point_line(std::string& out, std::string_view record, std::span<const double> values);

class TextPointWriter final : public PointWriter {
 public:
  // The batches' values hold `elements` per point.
  TextPointWriter(AtomicFile& out, std::span<const Element> elements);
  void write(const PointBatch& batch) override;

 private:
  AtomicFile& out_;
  std::size_t count_;
  std::string text_;
};

}  // namespace quendrill
