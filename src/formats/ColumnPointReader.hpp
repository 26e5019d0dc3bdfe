// Point files for the command line: which field holds what (--columns, or the names of a
// header line), and a reader that passes over the records that cannot be computed,
// remembering their line numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PointBatch.hpp"
#include "formats/InputText.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

// The coordinates a point record may hold: longitude -180 ... 360 degrees, geodetic
// latitude -90 ... 90 degrees, ellipsoidal height from 100 km below the ellipsoid to
// 100 000 km above it.
inline constexpr double min_lon_deg = -180, max_lon_deg = 360;
inline constexpr double max_abs_lat_deg = 90;
inline constexpr double min_height_m = -1e5, max_height_m = 1e8;

// Field numbers (from 1) of the point name, longitude, latitude and height; name 0 when
// the file has no name field, h 0 when it has no heights (every point at height 0).
// `listed`: the number of fields a --columns list names, "-" included (0: as many as the
// columns need); it does not take part in comparisons.
struct PointColumns {
  int name = 1, lon = 2, lat = 3, h = 4;
  int listed = 0;
  int fields_needed() const;
  bool operator==(const PointColumns& o) const {
    return name == o.name && lon == o.lon && lat == o.lat && h == o.h;
  }
};

// The columns as a list in field order ("lat,lon,h", "-,name,h,-,lon,lat"), with the
// trailing "-" of a list that names them.
std::string point_columns_text(const PointColumns& c);

// Parses a list such as "name,lon,lat,h", "lat,lon,h" or "lat,lon": lon and lat once each,
// name and h at most once, "-" for a field to pass over. nullopt and `error` set when it is
// not valid.
std::optional<PointColumns> parse_point_columns(const std::string& list, std::string& error);

// The columns a header line names. Its fields are separated by blanks or commas; a leading
// '#' is dropped, and a unit in brackets ("lat[deg]", "h (m)") belongs to the field before
// it. A field names a column when it reads (in any case) name, id or station; lon or
// longitude; lat or latitude; h, height or ellipsoidal_height. A line of which fewer than
// half the fields name columns (a title, a sentence) names nothing: nullopt and `error`
// empty. A line that names columns but not both coordinates, or a column twice: nullopt and
// `error` set.
std::optional<PointColumns> header_point_columns(std::string_view header, std::string& error);

struct SkippedRecord {
  long line;
  std::string reason;
};

// The lines of a point file: comments ('#' after blanks) and lines without values hold no
// record anywhere. The header is the first line that is not a comment, or, after leading
// comments, the first line whose fields name the columns; a comment line whose fields are
// all column names ("# lat lon h") before the first record names the columns too. A file
// that begins with a line that is neither takes that line as its header (a title, as the
// console program does); one that begins with comments and then records has no header.
struct PointFileOptions {
  // --columns; nullopt: as the header line names them, else name,lon,lat,h. It may pass
  // over ("-") or leave out any field the header names, but not give a named field another
  // meaning.
  std::optional<PointColumns> columns;
  // false: every line that is not a comment is a record, except a first one that names the
  // columns (it is passed over, and its names are not used)
  bool has_header = true;
  bool strict = false;  // the first record that cannot be computed throws InputError
};

class ColumnPointReader final : public PointReader {
 public:
  // `path` "-" reads standard input. A gzip-compressed file is decompressed into memory
  // (formats/InputText, as the model files are) and read from there. Throws InputError when the
  // file cannot be opened or its header names the columns ambiguously, UsageError when
  // options.columns gives a field the header names another meaning.
  ColumnPointReader(const std::string& path, const PointFileOptions& options);
  ~ColumnPointReader() override;
  ColumnPointReader(const ColumnPointReader&) = delete;
  ColumnPointReader& operator=(const ColumnPointReader&) = delete;

  // The title the text output copies, without trailing blanks: the header line, else the
  // first line of the file when it is a comment, else "".
  const std::string& header() const { return header_; }
  // The columns the records are read with, and whether the header named them.
  const PointColumns& columns() const { return columns_; }
  bool columns_from_header() const { return from_header_; }
  // True when the file's first line is its header and would be a valid record itself (a file
  // without a header read as if it had one loses its first point).
  bool header_is_a_record() const { return header_is_record_; }

  bool read(PointBatch& batch, std::size_t max_points) override;

  // Records passed over: their number and the first ten.
  long skipped_count() const { return skipped_count_; }
  const std::vector<SkippedRecord>& first_skipped() const { return first_skipped_; }
  // Bytes read so far, and the size of the file (0 when unknown, as for a pipe).
  std::uint64_t bytes_read() const;
  std::uint64_t total_bytes() const { return total_bytes_; }
  const std::string& name() const { return name_; }

 private:
  // The reason the record in fields_ cannot be computed, or nullopt; sets `point` otherwise.
  std::optional<std::string> check(Geodetic& point) const;
  // Replaces file_ by the decompressed text when it holds gzip data.
  void open_gzip(const std::string& path);
  // Reads up to the header (or the first record, kept in line_); the columns from
  // `options` and the header.
  void read_header(const PointFileOptions& options);
  // The record in line_ (line `line_no`) into `batch`, or counted as skipped; true when added.
  bool take_record(PointBatch& batch, long line_no);

  std::string name_;
  std::optional<InputText> text_;  // a gzip file's decompressed text
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::optional<LineReader> in_;
  PointColumns columns_;
  bool from_header_ = false;
  bool header_is_record_ = false;
  bool strict_;
  std::uint64_t total_bytes_ = 0;
  std::string header_;
  std::string line_;
  bool pending_ = false;  // line_ holds a record read while looking for the header
  long pending_line_ = 0;
  std::vector<std::string_view> fields_;
  long skipped_count_ = 0;
  std::vector<SkippedRecord> first_skipped_;
};

}  // namespace quendrill
