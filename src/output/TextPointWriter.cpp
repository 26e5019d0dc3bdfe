#include "output/TextPointWriter.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/Errors.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

void format_field(double value, char field[12]) {
  const char* word = nullptr;
  if (std::isnan(value)) {
    word = "NaN";
  } else if (std::isinf(value)) {
    word = value > 0 ? "Infinity" : "-Infinity";
  }
  char buf[400];
  std::size_t len;
  if (word != nullptr) {
    len = std::strlen(word);
    std::memcpy(buf, word, len);
  } else {
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    len = static_cast<std::size_t>(res.ptr - buf);
    if (len == 7 && std::memcmp(buf, "-0.0000", 7) == 0) {
      std::memmove(buf, buf + 1, 6);
      len = 6;
    }
  }
  if (len > 12) {
    std::memset(field, '*', 12);
    return;
  }
  std::memset(field, ' ', 12 - len);
  std::memcpy(field + (12 - len), buf, len);
}

void append_point_line(std::string& out, std::string_view record, std::span<const double> values) {
  out += trim_trailing_blanks(record);
  char field[12];
  for (const double v : values) {
    format_field(v, field);
    out.append(field, 12);
  }
  out += '\n';
}

TextPointWriter::TextPointWriter(AtomicFile& out, std::span<const Element> elements)
    : out_(out), count_(elements.size()) {}

void TextPointWriter::write(const PointBatch& batch) {
  text_.clear();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    append_point_line(text_, batch.record[i],
                      std::span<const double>(batch.values).subspan(i * count_, count_));
  }
  if (!out_.write(text_)) throw OutputError(out_.failure());
}

}  // namespace quendrill
