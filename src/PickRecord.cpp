#include "PickRecord.hpp"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "LineReader.hpp"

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

void PICKRECLONG(std::string_view STR0, int& KLN, LongRecordValues& REC, int& SN) {
  pick_record(STR0, rec_long_chars, KLN, REC, SN);
}

void ISMDCSFILE(const std::string& GMFL, int& KND) {
  KND = 0;
  LineReader in(GMFL);
  std::string line;
  RecordValues REC{};
  int LEN = 0;
  int SN = 0;
  if (!in.is_open() || !in.next(line)) {  // missing, unreadable or empty
    KND = 1;
    return;
  }
  // Header: GM in units of 1e14 m^3/s^2 and the semi-major axis in metres. A value the
  // header does not hold counts as out of range.
  PICKRECORD(line, LEN, REC, SN);
  if (SN < 1 || REC[1] < 3.98 || REC[1] > 3.99) KND += 1;
  if (SN < 2 || REC[2] < 6378100.0 || REC[2] > 6378140.0) KND += 1;
  if (KND > 0) return;
  // Sample the first 1000 lines after the header, empty lines included in the count.
  for (int k = 0; k < 1000 && in.next(line); ++k) {
    PICKRECORD(line, LEN, REC, SN);
    if (SN == 0) continue;
    // Only the values the record holds are tested.
    if (SN < 2 || REC[1] < 0.5 || REC[2] < -0.5 || (SN >= 3 && std::fabs(REC[3]) > 1.0) ||
        (SN >= 4 && std::fabs(REC[4]) > 1.0)) {
      KND += 1;
      return;
    }
  }
  if (in.error()) KND = 1;
}

void ISPNTFILE(const std::string& INFL, int KHEAD, int& KND) {
  // Single-precision values nearest to -180.1, 360.1, -90.1 and 90.1.
  constexpr double lon_min = -180.100006103515625;
  constexpr double lon_max = 360.100006103515625;
  constexpr double lat_min = -90.09999847412109375;
  constexpr double lat_max = 90.09999847412109375;
  KND = 0;
  LineReader in(INFL);
  if (!in.is_open()) {
    KND = 1;
    return;
  }
  std::string line;
  for (int h = 0; h < KHEAD; ++h) {
    if (!in.next(line)) {  // fewer lines than the header needs
      KND = 1;
      return;
    }
  }
  RecordValues REC{};
  int LEN = 0;
  int SN = 0;
  int k = 0;
  while (in.next(line)) {
    PICKRECORD(line, LEN, REC, SN);
    if (SN == 0) continue;  // lines without values are not counted
    if (SN < 3 || REC[2] < lon_min || REC[2] > lon_max || REC[3] < lat_min || REC[3] > lat_max) {
      KND += 1;
      return;
    }
    if (++k > 1000) return;
  }
  if (in.error()) KND = 1;
}

}  // namespace quendrill
