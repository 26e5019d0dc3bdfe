// A grid as text, one node per line: longitude, latitude, then the selected elements,
// separated by blanks, rows from north to south and each row from west to east (the
// order of GMT's grd2xyz). Numbers are written in the shortest form that reads back to
// the same double. A first line starting with '#' names the columns and their units.
#pragma once

#include <string>
#include <vector>

#include "grid/GridSink.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

class XyzGridWriter final : public GridSink {
 public:
  // "-" writes to standard output. Throws OutputError when the file cannot be created.
  // `preamble`: lines written before the line naming the columns ('#' comments).
  XyzGridWriter(const std::string& path, const GridGeometry& grid, std::vector<Element> elements,
                RowLayout layout, const std::string& preamble = "");
  void write_row(int j, std::span<const double> values) override;
  void finish() override;

 private:
  AtomicFile out_;
  const GridGeometry& grid_;
  std::vector<Element> elements_;
  RowLayout layout_;
  std::string text_;
};

}  // namespace quendrill
