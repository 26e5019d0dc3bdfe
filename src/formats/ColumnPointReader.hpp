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
struct PointColumns {
  int name = 1, lon = 2, lat = 3, h = 4;
  int fields_needed() const;
  bool operator==(const PointColumns&) const = default;
};

// The columns as a list in field order ("lat,lon,h", "-,name,h,-,lon,lat").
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

struct PointFileOptions {
  // --columns; nullopt: as the header line names them, else name,lon,lat,h.
  std::optional<PointColumns> columns;
  bool has_header = true;  // false: every line is a record
  bool strict = false;     // the first record that cannot be computed throws InputError
};

class ColumnPointReader final : public PointReader {
 public:
  // `path` "-" reads standard input. Lines that begin with '#' (after blanks) and lines
  // without values hold no record. Throws InputError when the file cannot be opened or its
  // header names the columns ambiguously, UsageError when options.columns contradicts the
  // columns the header names.
  ColumnPointReader(const std::string& path, const PointFileOptions& options);
  ~ColumnPointReader() override;
  ColumnPointReader(const ColumnPointReader&) = delete;
  ColumnPointReader& operator=(const ColumnPointReader&) = delete;

  // The header line without trailing blanks, as the console program copies it.
  const std::string& header() const { return header_; }
  // The columns the records are read with, and whether the header named them.
  const PointColumns& columns() const { return columns_; }
  bool columns_from_header() const { return from_header_; }
  // True when the header line would be a valid record itself (a file without a header
  // read as if it had one loses its first point).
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

  std::string name_;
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
  std::vector<std::string_view> fields_;
  long skipped_count_ = 0;
  std::vector<SkippedRecord> first_skipped_;
};

}  // namespace quendrill
