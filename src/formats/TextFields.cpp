#include "formats/TextFields.hpp"

#include <charconv>

#include "formats/FreeFormatRecord.hpp"

namespace quendrill {

namespace {

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\v'; }

}  // namespace

void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_separator(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

bool parse_real(std::string_view field, double& value) {
  // token_value gives -1 for anything that is not a number. A number that really is -1
  // begins with a minus sign, and without that sign it reads as +1.
  value = token_value(field);
  if (value != -1.0) return true;
  return field.size() > 1 && field[0] == '-' && field[1] != '+' && field[1] != '-' &&
         token_value(field.substr(1)) == 1.0;
}

bool parse_int(std::string_view field, int& value) {
  if (!is_integer_token(field)) return false;
  if (field.front() == '+') field.remove_prefix(1);
  const auto res = std::from_chars(field.data(), field.data() + field.size(), value);
  return res.ec == std::errc() && res.ptr == field.data() + field.size();
}

}  // namespace quendrill
