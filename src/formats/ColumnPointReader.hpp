// Point files for the command line: which field holds what (--columns), and a reader that
// passes over the records that cannot be computed, remembering their line numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/PointBatch.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

// Field numbers (from 1) of the point name, longitude, latitude and height; name 0 when
// the file has no name field.
struct PointColumns {
  int name = 1, lon = 2, lat = 3, h = 4;
  int fields_needed() const;
};

// Parses a list such as "name,lon,lat,h" or "lat,lon,h": lon, lat and h once each, name at
// most once, "-" for a field to pass over. nullopt and `error` set when it is not valid.
std::optional<PointColumns> parse_point_columns(const std::string& list, std::string& error);

struct SkippedRecord {
  long line;
  std::string reason;
};

class ColumnPointReader final : public PointReader {
 public:
  // `path` "-" reads standard input. Without `has_header` every line is a record. With
  // `strict` the first record that cannot be computed throws InputError. Throws InputError
  // when the file cannot be opened.
  ColumnPointReader(const std::string& path, const PointColumns& columns, bool has_header,
                    bool strict);
  ~ColumnPointReader() override;
  ColumnPointReader(const ColumnPointReader&) = delete;
  ColumnPointReader& operator=(const ColumnPointReader&) = delete;

  // The header line without trailing blanks, as the console program copies it.
  const std::string& header() const { return header_; }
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
  std::optional<std::string> check(Geodetic& point);

  std::string name_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::optional<LineReader> in_;
  PointColumns columns_;
  bool strict_;
  std::uint64_t total_bytes_ = 0;
  std::string header_;
  std::string line_;
  std::vector<std::string_view> fields_;
  long skipped_count_ = 0;
  std::vector<SkippedRecord> first_skipped_;
};

}  // namespace quendrill
