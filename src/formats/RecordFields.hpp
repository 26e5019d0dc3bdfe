// Fields of coefficient records, for the readers' inner loops: splitting a line without
// copies and reading integers and numbers of the free format (E or D exponents).
// Internal to src/formats.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "formats/FreeFormatRecord.hpp"

namespace quendrill {

// The separators of the record tokenizer: blank, comma, tab, vertical tab.
inline constexpr std::array<bool, 256> field_separators = [] {
  std::array<bool, 256> t{};
  t[' '] = t[','] = t['\t'] = t['\v'] = true;
  return t;
}();
inline bool is_field_separator(char c) { return field_separators[static_cast<unsigned char>(c)]; }

// Number of LF characters in [first, last), eight bytes at a time.
std::size_t count_newlines(const char* first, const char* last);

// The next field of [p, end), p moved past it; empty at the end of the line.
inline std::string_view next_field(const char*& p, const char* end) {
  while (p < end && is_field_separator(*p)) ++p;
  const char* start = p;
  while (p < end && !is_field_separator(*p)) ++p;
  return {start, static_cast<std::size_t>(p - start)};
}

// A non-negative integer of at most nine digits (degrees and orders).
inline bool field_degree(std::string_view f, int& value) {
  if (f.empty() || f.size() > 9) return false;
  int v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// A finite number of the free format.
inline bool field_number(std::string_view f, double& value) { return free_format_number(f, value); }

// A number of the free format as mantissa * 10^e10, for values beyond the range of a
// double: the mantissa is the field's digits without the exponent (a double), e10 the
// exponent (clamped to +-1e6). False when the field is not a number.
bool field_decimal(std::string_view f, double& mantissa, int& e10);

}  // namespace quendrill
