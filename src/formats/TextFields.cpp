#include "formats/TextFields.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/FreeFormatRecord.hpp"
#include "formats/RecordFields.hpp"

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

bool parse_real(std::string_view field, double& value) { return free_format_number(field, value); }

std::string shown(std::string_view field) {
  std::string s;
  for (std::size_t i = 0; i < field.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  if (field.size() > 40) s += "...";
  return s;
}

bool parse_int(std::string_view field, int& value) {
  if (!is_integer_token(field)) return false;
  if (field.front() == '+') field.remove_prefix(1);
  const auto res = std::from_chars(field.data(), field.data() + field.size(), value);
  return res.ec == std::errc() && res.ptr == field.data() + field.size();
}

std::string decimal_comma_error(std::string_view line, std::size_t from, std::size_t read,
                                std::string_view record) {
  read = std::min(read, line.size());
  std::size_t rest = read;
  while (rest < line.size() && is_separator(line[rest])) ++rest;
  if (rest == line.size()) return {};  // no field beyond those read
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto blank = [](char c) { return c != ',' && is_separator(c); };
  for (std::size_t k = std::max<std::size_t>(from, 1); k <= read && k + 1 < line.size(); ++k) {
    if (line[k] != ',' || !digit(line[k - 1]) || !digit(line[k + 1])) continue;
    // The number between blanks, with this one comma: commas between all fields separate.
    std::size_t first = k;
    std::size_t last = k + 1;
    while (first > 0 && !blank(line[first - 1])) --first;
    while (last < line.size() && !blank(line[last])) ++last;
    const std::string_view number = line.substr(first, last - first);
    if (std::count(number.begin(), number.end(), ',') != 1) continue;
    std::string message(1, '\'');
    message += shown(number);
    message +=
        "' has a decimal comma, which splits the number in two: the record has more "
        "fields than ";
    message += record;
    message += " holds (write numbers with a decimal point)";
    return message;
  }
  return {};
}

std::size_t count_newlines(const char* first, const char* last) {
  // Sixteen bytes at a time (GCC vector extensions: SSE2 here, scalar code elsewhere): a
  // lane counts its LFs up to 255 times before the lanes are summed.
  using bytes = unsigned char __attribute__((vector_size(16)));
  const bytes lf = bytes{} + '\n';
  std::size_t count = 0;
  while (last - first >= 16) {
    bytes lanes{};
    const std::size_t blocks =
        std::min<std::size_t>(static_cast<std::size_t>(last - first) / 16, 255);
    for (std::size_t b = 0; b < blocks; ++b, first += 16) {
      bytes x;
      std::memcpy(&x, first, 16);
      lanes -= reinterpret_cast<bytes>(x == lf);  // a match is 0xff: one more
    }
    for (int k = 0; k < 16; ++k) count += lanes[k];
  }
  for (; first < last; ++first) count += *first == '\n' ? 1 : 0;
  return count;
}

bool field_decimal(std::string_view f, double& mantissa, int& e10) {
  const std::size_t e = f.find_first_of("EeDd");
  double m = 0.0;
  if (!free_format_number(f.substr(0, e), m)) return false;
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = f.substr(e + 1);
    bool negative = false;
    if (!x.empty() && (x[0] == '+' || x[0] == '-')) {
      negative = x[0] == '-';
      x.remove_prefix(1);
    }
    if (x.empty()) return false;
    for (char c : x) {
      if (c < '0' || c > '9') return false;
      exponent = std::min(exponent * 10 + (c - '0'), 1000000L);
    }
    if (negative) exponent = -exponent;
  }
  mantissa = m;
  e10 = static_cast<int>(exponent);
  return true;
}

}  // namespace quendrill
