#include "output/CsvPointWriter.hpp"

#include <charconv>

namespace quendrill {

namespace {

void append_number(std::string& out, double x) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x);
  out.append(buf, res.ptr);
}

// A field quoted as RFC 4180 asks when it holds a quotation mark.
void append_csv_field(std::string& out, std::string_view field) {
  if (field.find_first_of("\",\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string csv_header(bool with_names, std::span<const Element> elements) {
  std::string h = with_names ? "name," : "";
  h += "lon[deg],lat[deg],h[m]";
  for (const Element e : elements) {
    h += ',';
    h += column_title(e);
  }
  h += '\n';
  return h;
}

std::string shortest_text(double x) {
  std::string s;
  append_number(s, x);
  return s;
}

CsvPointWriter::CsvPointWriter(AtomicFile& out, bool with_names, std::span<const Element> elements)
    : out_(out), with_names_(with_names), count_(elements.size()) {}

void CsvPointWriter::write(const PointBatch& batch) {
  text_.clear();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (with_names_) {
      append_csv_field(text_, batch.name[i]);
      text_ += ',';
    }
    const Geodetic& p = batch.points[i];
    for (const double x : {p.lon_deg, p.lat_deg, p.h_m}) {
      append_number(text_, x);
      text_ += ',';
    }
    for (std::size_t k = 0; k < count_; ++k) {
      append_number(text_, batch.values[i * count_ + k]);
      text_ += k + 1 < count_ ? ',' : '\n';
    }
  }
  if (!out_.write(text_)) throw OutputError(out_.failure());
}

}  // namespace quendrill
