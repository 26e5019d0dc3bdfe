// The free-format record reader: a text line split into numbers.
//
// A record is one text line whose values are separated by blanks, commas, tabs or
// vertical tabs (runs of separators count as one). Every token counts as a value; a token
// that is not a number reads as -1, so a point record may begin with a point name.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quendrill {

// Values of one record, indexed from 1 (slot 0 unused): REC[1..SN].
inline constexpr int rec_values = 800;
using RecordValues = std::array<double, rec_values + 1>;

// Value of one token read as a free-format real number: optional sign, digits with an
// optional decimal point, optional exponent E or D (either case) with an optionally
// signed integer. Anything else (names, r*value repeat counts, slashes, NaN or Infinity
// spellings, a value beyond the double range) gives -1; a value too small for a double
// gives 0 of its sign.
double token_value(std::string_view token);
// The same grammar without the -1: true and `value` set for a number within the range of
// a double (one too small reads as 0 of its sign), false for anything else.
bool free_format_number(std::string_view token, double& value);
// The next field of the line [p, end) (fields are separated by blanks, commas, tabs and
// vertical tabs) read as free_format_number does, p moved past it. Returns 0 at the end of
// the line, 1 for a number (`value` set), -1 for a field that is not one; `field` is the
// field's text. One pass over the characters: for the readers' inner loops.
int next_number_field(const char*& p, const char* end, double& value, std::string_view& field);

// True when `token` is an integer in the same free format (optional sign, digits).
bool is_integer_token(std::string_view token);

// Splits the line STR0 (its first 800 characters; shorter lines count as filled with
// blanks) into values. KLN = significant length after the leading blanks are removed;
// SN = number of tokens; REC[1..SN] = their values. A line with fewer than two
// significant characters gives SN = 0 and sets REC[1..800] to 0. REC[SN+1..] keep what
// they held otherwise.
void PICKRECORD(std::string_view STR0, int& KLN, RecordValues& REC, int& SN);

}  // namespace quendrill
