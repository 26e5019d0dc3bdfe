#include "grid/XyzGridWriter.hpp"

#include <charconv>

namespace quendrill {

namespace {

void append_number(std::string& text, double v) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  text.append(buf, res.ptr);
}

}  // namespace

XyzGridWriter::XyzGridWriter(const std::string& path, const GridGeometry& grid,
                             std::vector<Element> elements, RowLayout layout,
                             const std::string& preamble, bool plain)
    : out_(path), grid_(grid), elements_(std::move(elements)), layout_(std::move(layout)) {
  if (!out_.is_open()) throw OutputError(out_.failure());
  if (plain) return;
  text_ = preamble + "# lon[deg] lat[deg]";
  for (const Element e : elements_) text_ += ' ' + column_title(e);
  text_ += '\n';
  if (!out_.write(text_)) throw OutputError(out_.failure());
}

void XyzGridWriter::write_row(int j, std::span<const double> values) {
  const int nx = grid_.nx();
  text_.clear();
  const double lat = grid_.lat(j);
  for (int i = 0; i < nx; ++i) {
    append_number(text_, grid_.lon(i));
    text_ += ' ';
    append_number(text_, lat);
    for (const Element e : elements_) {
      text_ += ' ';
      append_number(text_, layout_.of(e, values)[i]);
    }
    text_ += '\n';
  }
  if (!out_.write(text_)) throw OutputError(out_.failure());
}

std::string registration_comment(const GridGeometry& grid) {
  const GridRegion& R = grid.region();
  std::string text = grid.pixel() ? "# registration: pixel (nodes at the centres of the cells)"
                                  : "# registration: gridline (nodes on the region's edges)";
  text += ", region ";
  for (const double v : {R.W, R.E, R.S, R.N}) {
    append_number(text, v);
    text += '/';
  }
  text.back() = ',';
  text += " increments ";
  append_number(text, grid.dlon());
  text += '/';
  append_number(text, grid.dlat());
  return text + " degrees\n";
}

void XyzGridWriter::finish() {
  if (!out_.commit()) throw OutputError(out_.failure());
}

}  // namespace quendrill
