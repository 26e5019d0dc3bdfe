// A grid as a netCDF-4 file following the CF (1.8) and COARDS conventions: the coordinate
// variables lon (degrees_east) and lat (degrees_north, south to north), one variable per
// element with units and long_name, and global attributes naming the model, the degree,
// the normal ellipsoid and the height. Pixel registration is recorded as GMT reads it
// (node_offset = 1 and the coordinates' actual_range at the cell edges). Written row by
// row under a temporary name (AtomicFile) and renamed over the final name by finish().
#pragma once

#include <string>
#include <vector>

#include "grid/GridSink.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

class NetcdfGridWriter final : public GridSink {
 public:
  // Creates the file's temporary and writes the header and coordinates; throws OutputError.
  NetcdfGridWriter(const std::string& path, const GridGeometry& grid, std::vector<Element> elements,
                   RowLayout layout, const GridMetadata& meta);
  ~NetcdfGridWriter() override;
  NetcdfGridWriter(const NetcdfGridWriter&) = delete;
  NetcdfGridWriter& operator=(const NetcdfGridWriter&) = delete;

  void write_row(int j, std::span<const double> values) override;
  // Rows go to their place in the file: any order.
  bool any_row_order() const override { return true; }
  void finish() override;

 private:
  void check(int status, const char* what);
  void flush();
  void discard();

  std::string path_;
  AtomicFile file_;
  int nx_ = 0;
  int ncid_ = -1;
  std::vector<Element> elements_;
  RowLayout layout_;
  std::vector<int> varids_;
  std::vector<double> lo_, hi_;  // range of each element's values
  // Up to buffer_rows adjacent rows, first_row_..last_row_, per variable south to north.
  static constexpr int buffer_rows = 16;
  std::vector<std::vector<double>> buffer_;
  int buffered_ = 0, first_row_ = 0, last_row_ = 0;
};

}  // namespace quendrill
