#include "core/Angles.hpp"

#include <charconv>
#include <cmath>

namespace quendrill {

namespace {

// An unsigned decimal number that fills the whole of `text` (digits, a point, an exponent).
bool read_unsigned(std::string_view text, double& value) {
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) != 0 || text.front() == '.'))
    return false;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(value);
}

bool is_whole(std::string_view text) { return text.find_first_not_of("0123456789") == text.npos; }

// The unit marks: 0 degrees, 1 minutes, 2 seconds; -1 when `text` at `k` holds none. `len`
// is the length of the mark.
int unit_mark(std::string_view text, std::size_t k, std::size_t& len) {
  static constexpr struct {
    std::string_view mark;
    int unit;
  } marks[] = {{"d", 0}, {"\xC2\xB0", 0},     {"\xC2\xBA", 0}, {"''", 2}, {"'", 1},
               {"m", 1}, {"\xE2\x80\xB2", 1}, {"\"", 2},       {"s", 2},  {"\xE2\x80\xB3", 2}};
  for (const auto& [mark, unit] : marks) {
    if (text.substr(k, mark.size()) == mark) {
      len = mark.size();
      return unit;
    }
  }
  return -1;
}

bool hemisphere_letter(char c) { return c == 'N' || c == 'S' || c == 'E' || c == 'W'; }

}  // namespace

bool parse_angle(std::string_view text, AngleAxis axis, double& degrees, std::string& error) {
  error.clear();
  // The hemisphere letter, in front or behind, and the sign.
  char letter = 0;
  if (!text.empty() && hemisphere_letter(text.back())) {
    letter = text.back();
    text.remove_suffix(1);
  } else if (!text.empty() && hemisphere_letter(text.front())) {
    letter = text.front();
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The parts: numbers, each followed by ':' or a unit mark (the last may go without).
  double part[3] = {0, 0, 0};
  std::string_view written[3];
  int last_unit = -1;
  bool colons = false, marks = false;
  std::size_t k = 0;
  while (k < text.size()) {
    std::size_t end = k;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.'))
      ++end;
    // An exponent belongs to a decimal number of a single part only.
    if (k == 0 && end < text.size() && (text[end] == 'e' || text[end] == 'E')) end = text.size();
    const std::string_view number = text.substr(k, end - k);
    std::size_t len = 0;
    int unit = -1;
    if (end < text.size() && text[end] == ':') {
      unit = last_unit + 1;
      len = 1;
      colons = true;
    } else if (end < text.size()) {
      unit = unit_mark(text, end, len);
      if (unit < 0) return false;
      marks = true;
    } else {
      unit = last_unit + 1;  // the last part without a mark: the next unit
    }
    if (unit <= last_unit || unit > 2 || !read_unsigned(number, part[unit])) return false;
    if (colons && marks) return false;
    written[unit] = number;
    last_unit = unit;
    k = end + len;
    if (len == 1 && text[end] == ':' && k == text.size()) return false;  // "52:"
  }
  if (last_unit < 0) return false;
  // Only the last part may have a fraction; minutes and seconds lie below 60.
  for (int u = 0; u < last_unit; ++u) {
    if (!written[u].empty() && !is_whole(written[u])) {
      error = "only the last of degrees, minutes and seconds may have a fraction";
      return false;
    }
  }
  static constexpr const char* unit_names[3] = {"degrees", "minutes", "seconds"};
  for (int u = 1; u <= 2; ++u) {
    if (part[u] >= 60) {
      error = std::string(written[u]) + " " + unit_names[u] + ": minutes and seconds lie below 60";
      return false;
    }
  }
  if (letter != 0) {
    const bool longitude_letter = letter == 'E' || letter == 'W';
    if (longitude_letter != (axis == AngleAxis::longitude)) {
      error = std::string(axis == AngleAxis::longitude ? "a longitude" : "a latitude") +
              " does not take the hemisphere letter " + letter;
      return false;
    }
  }
  double value = part[0];
  value += part[1] / 60;
  value += part[2] / 3600;
  if (letter != 0 && negative) {
    error = "a sign and a hemisphere letter together";
    return false;
  }
  if (negative || letter == 'W' || letter == 'S') value = -value;
  degrees = value;
  return true;
}

}  // namespace quendrill
