// The console program's result lines: each point record as read, followed by its nine
// elements in fields of 12 characters with 4 decimals.
#pragma once

#include <string>
#include <string_view>

#include "core/ConsoleVectors.hpp"
#include "core/PointBatch.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

// A number in a 12-character field, fixed point with 4 decimals, right-aligned; 12
// asterisks when it does not fit; NaN, Infinity, -Infinity as words; a negative value
// that rounds to zero is written without its sign.
void format_field(double value, char field[12]);
// A result line: the record without its trailing blanks, then the nine fields.
void append_point_line(std::string& out, std::string_view record, const GvmVector& GVM);

class TextPointWriter final : public PointWriter {
 public:
  explicit TextPointWriter(AtomicFile& out) : out_(out) {}
  void write(const PointBatch& batch) override;

 private:
  AtomicFile& out_;
  std::string text_;
};

}  // namespace quendrill
