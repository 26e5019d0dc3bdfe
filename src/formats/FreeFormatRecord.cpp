#include "formats/FreeFormatRecord.hpp"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "formats/LineReader.hpp"

namespace quendrill {

namespace {

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Magnitude of a decimal number in C locale; for a range error, overflow gives an
// infinity and underflow 0 (or a subnormal).
double decimal_magnitude(const char* first, const char* last) {
  double v = 0.0;
  const auto res = std::from_chars(first, last, v);
  if (res.ec == std::errc()) return v;
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string copy(first, last);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

template <std::size_t Capacity>
void pick_record(std::string_view STR0, std::size_t max_chars, int& KLN,
                 std::array<double, Capacity>& REC, int& SN) {
  constexpr int max_values = static_cast<int>(Capacity) - 1;
  if (STR0.size() > max_chars) STR0 = STR0.substr(0, max_chars);
  // STR: the line without its leading blanks; KLN up to its last non-blank character.
  const std::size_t first = STR0.find_first_not_of(' ');
  std::string_view STR = first == std::string_view::npos ? std::string_view() : STR0.substr(first);
  STR = trim_trailing_blanks(STR);
  KLN = static_cast<int>(STR.size());
  if (KLN < 2) {
    std::fill(REC.begin() + 1, REC.end(), 0.0);
    SN = 0;
    return;
  }
  int n = 1;
  std::size_t s = 0;  // start of the current token (0-based)
  for (std::size_t j = 0; j < STR.size() && n <= max_values; ++j) {
    if (is_separator(STR[j])) {
      if (j > s) REC[n++] = token_value(STR.substr(s, j - s));
      s = j + 1;
    }
  }
  if (s < STR.size() && n <= max_values) {
    REC[n] = token_value(STR.substr(s));
    SN = n;
  } else {
    SN = n - 1;
  }
}

}  // namespace

double token_value(std::string_view token) {
  // Grammar: [sign] (digits [. digits*] | . digits) [(E|e|D|d) [sign] digits]
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  const std::size_t body = i;
  std::size_t mantissa_digits = 0;
  while (i < token.size() && is_digit(token[i])) ++i, ++mantissa_digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && is_digit(token[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return -1.0;
  bool d_exponent = false;
  if (i < token.size()) {
    const char e = token[i];
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return -1.0;
    d_exponent = e == 'D' || e == 'd';
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < token.size() && is_digit(token[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0 || i != token.size()) return -1.0;
  }
  double magnitude;
  if (d_exponent) {
    std::string copy(token.substr(body));
    std::replace_if(
        copy.begin(), copy.end(), [](char c) { return c == 'D' || c == 'd'; }, 'e');
    magnitude = decimal_magnitude(copy.data(), copy.data() + copy.size());
  } else {
    magnitude = decimal_magnitude(token.data() + body, token.data() + token.size());
  }
  if (std::isinf(magnitude)) return -1.0;  // beyond the range of a double
  return negative ? -magnitude : magnitude;
}

bool is_integer_token(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  if (i == token.size()) return false;
  return std::all_of(token.begin() + static_cast<long>(i), token.end(), is_digit);
}

void PICKRECORD(std::string_view STR0, int& KLN, RecordValues& REC, int& SN) {
  pick_record(STR0, record_len, KLN, REC, SN);
}

}  // namespace quendrill
