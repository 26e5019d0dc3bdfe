#include "output/TextPointWriter.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/Errors.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

namespace {

// The number as the console program writes it, into buf (at least 400 characters): fixed
// point with 4 decimals, NaN and the infinities as words, no sign on a rounded zero.
std::size_t number_text(double value, char* buf) {
  const char* word = nullptr;
  if (std::isnan(value)) {
    word = "NaN";
  } else if (std::isinf(value)) {
    word = value > 0 ? "Infinity" : "-Infinity";
  }
  if (word != nullptr) {
    const std::size_t len = std::strlen(word);
    std::memcpy(buf, word, len);
    return len;
  }
  const auto res = std::to_chars(buf, buf + 400, value, std::chars_format::fixed, 4);
  std::size_t len = static_cast<std::size_t>(res.ptr - buf);
  if (len == 7 && std::memcmp(buf, "-0.0000", 7) == 0) {
    std::memmove(buf, buf + 1, 6);
    len = 6;
  }
  return len;
}

}  // namespace

void format_field(double value, char field[12]) {
  char buf[400];
  const std::size_t len = number_text(value, buf);
  if (len > 12) {
    std::memset(field, '*', 12);
    return;
  }
  std::memset(field, ' ', 12 - len);
  std::memcpy(field + (12 - len), buf, len);
}

void append_wide_field(std::string& out, double value) {
  char buf[400];
  const std::size_t len = number_text(value, buf);
  out.append(len < 12 ? 12 - len : 1, ' ');
  out.append(buf, len);
}

void append_point_line(std::string& out, std::string_view record, std::span<const double> values,
                       std::span<const unsigned char> wide) {
  out += trim_trailing_blanks(record);
  char field[12];
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < wide.size() && wide[i] != 0) {
      append_wide_field(out, values[i]);
      continue;
    }
    format_field(values[i], field);
    out.append(field, 12);
  }
  out += '\n';
}

TextPointWriter::TextPointWriter(AtomicFile& out, std::span<const Element> elements)
    : out_(out), count_(elements.size()) {
  for (const Element e : elements) wide_.push_back(is_console_element(e) ? 0 : 1);
}

void TextPointWriter::write(const PointBatch& batch) {
  text_.clear();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    append_point_line(text_, batch.record[i],
                      std::span<const double>(batch.values).subspan(i * count_, count_), wide_);
  }
  if (!out_.write(text_)) throw OutputError(out_.failure());
}

}  // namespace quendrill
