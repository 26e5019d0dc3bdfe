#include "output/CsvPointWriter.hpp"

#include <charconv>

#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

// The nine elements of GVM, named as in the ICGEM calculation service where it has a name.
constexpr const char* element_columns =
    "height_anomaly_ell[m],gravity_anomaly_sa[mGal],gravity_disturbance_sa[mGal],"
    "xi[arcsec],eta[arcsec],t_rr[E],t_xx[E],t_yy[E],laplace_sum[E]";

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

std::string csv_header(const PointColumns& columns) {
  std::string h = columns.name > 0 ? "name," : "";
  h += "lon[deg],lat[deg],h[m],";
  h += element_columns;
  h += '\n';
  return h;
}

std::string shortest_text(double x) {
  std::string s;
  append_number(s, x);
  return s;
}

void CsvPointWriter::write(const PointBatch& batch) {
  text_.clear();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (columns_.name > 0) {
      split_fields(batch.text[i], fields_);
      append_csv_field(text_, fields_[columns_.name - 1]);
      text_ += ',';
    }
    const Triple& BLH = batch.BLH[i];
    for (double x : {BLH[2], BLH[1], BLH[3]}) {
      append_number(text_, x);
      text_ += ',';
    }
    for (int k = 1; k <= 9; ++k) {
      append_number(text_, batch.GVM[i][k]);
      text_ += k < 9 ? ',' : '\n';
    }
  }
  if (!out_.write(text_)) throw OutputError("cannot write " + out_.path());
}

}  // namespace quendrill
