#include "formats/FreeFormatRecord.hpp"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/LineReader.hpp"

namespace quendrill {

namespace {

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

bool free_format_number(std::string_view token, double& value) {
  // Grammar: [sign] (digits [. digits*] | . digits) [(E|e|D|d) [sign] digits]. After the
  // sign this is the grammar of fast_float (Lemire 2021, "Number parsing at a gigabyte per
  // second", correctly rounded) apart from its inf and nan, which begin with neither a
  // digit nor a point, and the D exponent, where it stops.
  const char* p = token.data();
  const char* end = p + token.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !(is_digit(*p) || *p == '.')) return false;
  double magnitude = 0.0;
  auto [stop, ec] = fast_float::from_chars(p, end, magnitude);
  if (ec != std::errc()) return false;
  if (stop != end) {
    if (*stop != 'D' && *stop != 'd') return false;
    // fast_float knows only E: the token with its D replaced, on the stack when it fits.
    char small[64];
    std::string large;
    const std::size_t n = static_cast<std::size_t>(end - p);
    char* copy = small;
    if (n > sizeof small) {
      large.resize(n);
      copy = large.data();
    }
    std::memcpy(copy, p, n);
    copy[stop - p] = 'e';
    const auto [stop2, ec2] = fast_float::from_chars(copy, copy + n, magnitude);
    if (ec2 != std::errc() || stop2 != copy + n) return false;
  }
  if (std::isinf(magnitude)) return false;  // beyond the range of a double
  value = negative ? -magnitude : magnitude;
  return true;
}

int next_number_field(const char*& p, const char* end, double& value, std::string_view& field) {
  while (p < end && is_separator(*p)) ++p;
  if (p == end) return 0;
  const char* start = p;
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (q < end && (is_digit(*q) || *q == '.')) {
    double magnitude = 0.0;
    const auto [stop, ec] = fast_float::from_chars(q, end, magnitude);
    if (ec == std::errc() && (stop == end || is_separator(*stop)) && !std::isinf(magnitude)) {
      value = negative ? -magnitude : magnitude;
      p = stop;
      field = std::string_view(start, static_cast<std::size_t>(stop - start));
      return 1;
    }
  }
  // Anything else: the whole field, by the grammar (D exponents, or not a number).
  while (p < end && !is_separator(*p)) ++p;
  field = std::string_view(start, static_cast<std::size_t>(p - start));
  return free_format_number(field, value) ? 1 : -1;
}

double token_value(std::string_view token) {
  double value = 0.0;
  return free_format_number(token, value) ? value : -1.0;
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
