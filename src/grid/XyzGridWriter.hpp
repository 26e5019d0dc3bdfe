// A grid as text, one node per line: longitude, latitude, then the selected elements,
// separated by blanks, rows from north to south and each row from west to east (the
// order of GMT's grd2xyz). Numbers are written in the shortest form that reads back to
// the same double. Comment lines starting with '#' come first, the last naming the columns
// and their units; a plain file has none: only numbers, regularly spaced rows in order, as
// GDAL's XYZ driver reads them.
#pragma once

#include <string>
#include <vector>

#include "grid/GridSink.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

class XyzGridWriter final : public GridSink {
 public:
  // "-" writes to standard output. Throws OutputError when the file cannot be created.
  // `preamble`: lines written before the line naming the columns ('#' comments); `plain`:
  // no comment lines at all.
  XyzGridWriter(const std::string& path, const GridGeometry& grid, std::vector<Element> elements,
                RowLayout layout, const std::string& preamble = "", bool plain = false);
  void write_row(int j, std::span<const double> values) override;
  void finish() override;

 private:
  AtomicFile out_;
  const GridGeometry& grid_;
  std::vector<Element> elements_;
  RowLayout layout_;
  std::string text_;
};

// The comment line that names the grid's registration, region and increments
// ("# registration: pixel (nodes at the centres of the cells), region 0/10/0/10, increments
// 5/5 degrees").
std::string registration_comment(const GridGeometry& grid);

}  // namespace quendrill
