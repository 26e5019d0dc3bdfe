// Splitting a text line into fields and reading the fields as numbers, with the number
// grammar of the record tokenizer (D or E exponents) but without its -1 for a token that
// is not a number: here such a token is an error the caller reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrill {

// The fields of `line`: maximal runs of characters other than blank, comma, tab and
// vertical tab, the separators of the record tokenizer.
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// True and `value` set when `field` is a real number in free format (optional sign,
// digits with an optional decimal point, optional E or D exponent) within the range of a
// double.
bool parse_real(std::string_view field, double& value);
// A field for a message: control characters as \xNN, more than 40 characters cut with
// "...", so that a NUL byte or binary data cannot cut or garble the message.
std::string shown(std::string_view field);

// True and `value` set when `field` is an optionally signed integer that fits an int.
bool parse_int(std::string_view field, int& value);

}  // namespace quendrill
