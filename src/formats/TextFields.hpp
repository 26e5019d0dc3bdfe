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

// A number written with a decimal comma ("1,5e-6") is two fields to the separators, and
// every value from there on is wrong; its record has more fields than its format reads.
// The message for such a record: the values the format reads lie in line[from, read) (from
// the start of its first value field to the end of its last field), `record` names the
// format's record ("a gfc record"). Empty when no field follows them, or no number between
// blanks in them (or right after them) holds one comma between two digits; a comma between
// all fields ("2,0,-4.8e-4,0") separates.
std::string decimal_comma_error(std::string_view line, std::size_t from, std::size_t read,
                                std::string_view record);

// True and `value` set when `field` is an optionally signed integer that fits an int.
bool parse_int(std::string_view field, int& value);

}  // namespace quendrill
