#include "formats/ColumnPointReader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/Errors.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

int PointColumns::fields_needed() const { return std::max({name, lon, lat, h}); }

std::optional<PointColumns> parse_point_columns(const std::string& list, std::string& error) {
  PointColumns c{0, 0, 0, 0};
  int field = 0;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string word = list.substr(start, end - start);
    ++field;
    int* slot = nullptr;
    if (word == "name") {
      slot = &c.name;
    } else if (word == "lon") {
      slot = &c.lon;
    } else if (word == "lat") {
      slot = &c.lat;
    } else if (word == "h") {
      slot = &c.h;
    } else if (word != "-") {
      error = "unknown column '" + word + "' (name, lon, lat, h or - expected)";
      return std::nullopt;
    }
    if (slot != nullptr) {
      if (*slot != 0) {
        error = "column '" + word + "' given twice";
        return std::nullopt;
      }
      *slot = field;
    }
    start = end + 1;
  }
  if (c.lon == 0 || c.lat == 0 || c.h == 0) {
    error = "the columns must name lon, lat and h";
    return std::nullopt;
  }
  return c;
}

ColumnPointReader::ColumnPointReader(const std::string& path, const PointColumns& columns,
                                     bool has_header, bool strict)
    : name_(path == "-" ? "(standard input)" : path), columns_(columns), strict_(strict) {
  if (path == "-") {
    file_ = stdin;
  } else {
    file_ = std::fopen(path.c_str(), "r");
    if (file_ == nullptr)
      throw InputError(path, std::string("cannot open: ") + std::strerror(errno));
    owned_ = true;
  }
  struct stat st {};
  if (::fstat(::fileno(file_), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (owned_) std::fclose(file_);
      throw InputError(path, "cannot open: is a directory");
    }
    if (S_ISREG(st.st_mode)) total_bytes_ = static_cast<std::uint64_t>(st.st_size);
  }
  in_.emplace(file_);
  std::string header;
  if (has_header && in_->next(header)) header_ = trim_trailing_blanks(header);
}

ColumnPointReader::~ColumnPointReader() {
  in_.reset();
  if (owned_) std::fclose(file_);
}

std::uint64_t ColumnPointReader::bytes_read() const {
  const long pos = std::ftell(file_);
  return pos > 0 ? static_cast<std::uint64_t>(pos) : 0;
}

std::optional<std::string> ColumnPointReader::check(Geodetic& point) {
  const int needed = columns_.fields_needed();
  if (static_cast<int>(fields_.size()) < needed) {
    return "fewer than " + std::to_string(needed) + " values";
  }
  // The numbers as the record reader reads them (the same grammar, D exponents too).
  double value[3] = {};
  const std::pair<const char*, int> coordinates[] = {
      {"longitude", columns_.lon}, {"latitude", columns_.lat}, {"height", columns_.h}};
  for (int k = 0; k < 3; ++k) {
    const auto& [what, field] = coordinates[k];
    if (!parse_real(fields_[field - 1], value[k])) {
      return std::string(what) + " '" + std::string(fields_[field - 1]) + "' is not a number";
    }
  }
  if (std::fabs(value[1]) > 90.0) {
    return "latitude " + std::string(fields_[columns_.lat - 1]) + " beyond -90 ... 90 degrees";
  }
  point = Geodetic{value[1], value[0], value[2]};
  return std::nullopt;
}

bool ColumnPointReader::read(PointBatch& batch, std::size_t max_points) {
  std::size_t added = 0;
  while (added < max_points && in_->next(line_)) {
    split_fields(line_, fields_);
    if (fields_.empty()) continue;  // a line without values holds no record
    Geodetic point;
    if (std::optional<std::string> reason = check(point)) {
      if (strict_) throw InputError(name_, in_->line_number(), *reason);
      ++skipped_count_;
      if (first_skipped_.size() < 10) {
        first_skipped_.push_back({in_->line_number(), std::move(*reason)});
      }
      continue;
    }
    std::string name;
    if (columns_.name > 0) name = std::string(fields_[columns_.name - 1]);
    batch.add(std::string(trim_trailing_blanks(line_)), std::move(name), in_->line_number(), point);
    ++added;
  }
  if (in_->error()) throw InputError(name_, in_->line_number() + 1, "read error");
  return added > 0;
}

}  // namespace quendrill
