// A grid as a netCDF-4 file following the CF (1.8) and COARDS conventions: the coordinate
// variables lon (degrees_east, axis X) and lat (degrees_north, axis Y, south to north),
// one variable per element with units, long_name and grid_mapping, a grid-mapping variable
// crs naming the geographic coordinate system (latitude_longitude on the normal
// ellipsoid: its semi-major axis and inverse flattening, and the same as OGC WKT in
// crs_wkt), and global attributes naming the model (file, modelname, tide system, epoch),
// the degree, the normal ellipsoid, the height, the program's version (source) and the
// command (history). Pixel registration is recorded as GMT reads it (node_offset = 1 and
// the coordinates' actual_range at the cell edges). Written row by row under a temporary
// name (AtomicFile) and renamed over the final name by finish().
//
// Several processes may write one file together (quendrill-mpi, through a NetcdfSharing):
// each writes its own rows, and every process makes the same calls for the header, the
// value ranges and the closing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grid/GridSink.hpp"
#include "output/AtomicFile.hpp"

namespace quendrill {

// How the element variables are stored.
struct NetcdfStorage {
  // 32-bit floats (7 significant digits, half the size) instead of doubles.
  bool float32 = false;
  // Chunks of rows compressed with deflate, level 3, after the byte shuffle filter;
  // otherwise the variables are contiguous and uncompressed.
  bool deflate = false;
};

// How the processes of a job share one file. The writer on every process makes the same
// calls in the same order; which process does what is the sharing's to say.
class NetcdfSharing {
 public:
  virtual ~NetcdfSharing() = default;
  // Whether this process makes the temporary file, writes the coordinates and renames the
  // file when it is complete.
  virtual bool leads() const = 0;
  // The leading process's temporary file name, on every process; the leader passes it.
  virtual std::string share_name(const std::string& name) = 0;
  // Creates the netCDF-4 file `name` with the creation mode `mode` on every process at
  // once; a netCDF status.
  virtual int create(const std::string& name, int mode, int* ncid) = 0;
  // lo[v] becomes the least of lo[v] over all processes, hi[v] the greatest of hi[v].
  virtual void combine_ranges(std::span<double> lo, std::span<double> hi) = 0;
};

class NetcdfGridWriter final : public GridSink {
 public:
  // Creates the file's temporary and writes the header and coordinates; throws OutputError.
  // With `sharing`, the processes of a job write the file together; each passes the rows
  // it computes to write_row() and calls finish().
  NetcdfGridWriter(const std::string& path, const GridGeometry& grid, std::vector<Element> elements,
                   RowLayout layout, const GridMetadata& meta, NetcdfStorage storage = {},
                   NetcdfSharing* sharing = nullptr);
  ~NetcdfGridWriter() override;
  NetcdfGridWriter(const NetcdfGridWriter&) = delete;
  NetcdfGridWriter& operator=(const NetcdfGridWriter&) = delete;

  void write_row(int j, std::span<const double> values) override;
  // Rows of contiguous variables go straight to their place in the file: any order. The
  // chunks of compressed ones are written whole, once, from rows in order.
  bool any_row_order() const override { return !storage_.deflate; }
  void finish() override;

 private:
  void check(int status, const char* what);
  void flush();
  void discard();

  std::string path_;
  NetcdfSharing* sharing_;
  std::unique_ptr<AtomicFile> file_;  // on the leading process (or the only one)
  int nx_ = 0;
  int ncid_ = -1;
  NetcdfStorage storage_;
  std::vector<Element> elements_;
  RowLayout layout_;
  std::vector<int> varids_;
  std::vector<double> lo_, hi_;  // range of each element's values
  // Rows are gathered in blocks of up to block_rows adjacent rows that start at a multiple
  // of block_rows (the chunks of a compressed variable, each written whole, once),
  // first_row_..last_row_, per variable south to north, row j at j % block_rows.
  static constexpr int block_rows = 16;
  std::vector<std::vector<double>> buffer_;
  int buffered_ = 0, first_row_ = 0, last_row_ = 0;
};

// The region, the increments and the registration of an existing netCDF grid, written by
// GMT or by this program (-R<file.nc>): the coordinate variables lon/lat (or x/y,
// longitude/latitude), evenly spaced; pixel registration when the global attribute
// node_offset is 1 or, without it, when the coordinates' actual_range spans the cells.
// Throws InputError for a file that is not such a grid.
struct GridFileLayout {
  GridRegion region;
  GridIncrement increment;
  bool pixel = false;
};
GridFileLayout read_netcdf_grid_layout(const std::string& path);

// The coordinate system of the grids, latitude and longitude on `ellipsoid`, as OGC
// well-known text (WKT 1, as CF's crs_wkt has it).
std::string geographic_crs_wkt(const Ellipsoid& ellipsoid);

}  // namespace quendrill
