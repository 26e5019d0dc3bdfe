// The console program's result lines: each point record as read, followed by its
// elements in fields of 12 characters with 4 decimals (the console program's nine exactly
// as it writes them; the others widened where a value needs it).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Elements.hpp"
#include "core/PointBatch.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

// A number in a 12-character field, fixed point with 4 decimals, right-aligned; 12
// asterisks when it does not fit; NaN, Infinity, -Infinity as words; a negative value
// that rounds to zero is written without its sign.
void format_field(double value, char field[12]);
// The same number for an element beyond the console program's nine: at least 12
// characters and always a blank before it, so that large values (the potential, gravity
// in mGal) stay whole and apart from the previous column.
void append_wide_field(std::string& out, double value);
// A result line: the record without its trailing blanks, then a field per value; the
// values whose `wide` entry is nonzero get wide fields (none when `wide` is empty).
void append_point_line(std::string& out, std::string_view record, std::span<const double> values,
                       std::span<const unsigned char> wide = {});

class TextPointWriter final : public PointWriter {
 public:
  // The batches' values hold `elements` per point.
  TextPointWriter(AtomicFile& out, std::span<const Element> elements);
  void write(const PointBatch& batch) override;

 private:
  AtomicFile& out_;
  std::size_t count_;
  std::vector<unsigned char> wide_;  // per column: not one of the console program's nine
  std::string text_;
};

}  // namespace quendrill
