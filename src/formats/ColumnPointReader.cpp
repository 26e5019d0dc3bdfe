#include "formats/ColumnPointReader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/Angles.hpp"
#include "core/Errors.hpp"
#include "formats/InputText.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\v'; }

std::string lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The slot of `c` a column word names, or nullptr.
int* column_slot(PointColumns& c, std::string_view word) {
  const std::string w = lowercase(word);
  if (w == "name" || w == "id" || w == "station") return &c.name;
  if (w == "lon" || w == "longitude") return &c.lon;
  if (w == "lat" || w == "latitude") return &c.lat;
  if (w == "h" || w == "height" || w == "ellipsoidal_height") return &c.h;
  return nullptr;
}

// The fields of a header line: blank or comma separated, a leading '#' dropped, bracketed
// units ("[deg]", "(m)") left out.
std::vector<std::string_view> header_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size() && (is_separator(line[i]) || line[i] == '#')) ++i;
  while (i < line.size()) {
    const char c = line[i];
    if (is_separator(c)) {
      ++i;
    } else if (c == '[' || c == '(') {
      const char close = c == '[' ? ']' : ')';
      while (i < line.size() && line[i] != close) ++i;
      ++i;
    } else {
      const std::size_t start = i;
      while (i < line.size() && !is_separator(line[i]) && line[i] != '[' && line[i] != '(') ++i;
      fields.push_back(line.substr(start, i - start));
    }
  }
  return fields;
}

bool is_comment(std::string_view line) {
  const std::size_t k = line.find_first_not_of(" \t");
  return k != std::string_view::npos && line[k] == '#';
}

// A comment line whose fields are all column names ("# lat lon h"): a header in a comment.
std::optional<PointColumns> commented_header(std::string_view line) {
  std::string error;
  const std::optional<PointColumns> named = header_point_columns(line, error);
  if (!named) return std::nullopt;
  PointColumns unused;
  for (const std::string_view field : header_fields(line))
    if (column_slot(unused, field) == nullptr) return std::nullopt;
  return named;
}

// True when `given` (--columns) gives a field the header names another meaning; a field
// it passes over or leaves out is no contradiction.
bool contradicts(const PointColumns& given, const PointColumns& named) {
  for (const auto slot :
       {&PointColumns::name, &PointColumns::lon, &PointColumns::lat, &PointColumns::h}) {
    if (given.*slot != 0 && named.*slot != 0 && given.*slot != named.*slot) return true;
  }
  return false;
}

const char* column_word(const PointColumns& c, const int* slot) {
  if (slot == &c.name) return "name";
  if (slot == &c.lon) return "lon";
  if (slot == &c.lat) return "lat";
  return "h";
}

}  // namespace

int PointColumns::fields_needed() const { return std::max({name, lon, lat, h}); }

std::string point_columns_text(const PointColumns& c) {
  std::string text;
  for (int field = 1; field <= std::max(c.listed, c.fields_needed()); ++field) {
    const char* word = field == c.name  ? "name"
                       : field == c.lon ? "lon"
                       : field == c.lat ? "lat"
                       : field == c.h   ? "h"
                                        : "-";
    if (field > 1) text += ',';
    text += word;
  }
  return text;
}

std::optional<PointColumns> parse_point_columns(const std::string& list, std::string& error) {
  PointColumns c{0, 0, 0, 0};
  int field = 0;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string word = list.substr(start, end - start);
    ++field;
    int* slot = column_slot(c, word);
    if (slot == nullptr && word != "-") {
      error = "unknown column '" + word + "' (name, lon, lat, h or - expected)";
      return std::nullopt;
    }
    if (slot != nullptr) {
      if (*slot != 0) {
        error = "column '" + std::string(column_word(c, slot)) + "' given twice";
        return std::nullopt;
      }
      *slot = field;
    }
    start = end + 1;
  }
  if (c.lon == 0 || c.lat == 0) {
    error = "the columns must name lon and lat";
    return std::nullopt;
  }
  c.listed = field;
  return c;
}

std::optional<PointColumns> header_point_columns(std::string_view header, std::string& error) {
  error.clear();
  const std::vector<std::string_view> fields = header_fields(header);
  PointColumns c{0, 0, 0, 0};
  int named = 0;
  std::string twice;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    int* slot = column_slot(c, fields[k]);
    if (slot == nullptr) continue;
    ++named;
    if (*slot != 0 && twice.empty()) twice = column_word(c, slot);
    if (*slot == 0) *slot = static_cast<int>(k) + 1;
  }
  if (named == 0 || 2 * named < static_cast<int>(fields.size())) return std::nullopt;
  if (!twice.empty()) {
    error = "the header line names the column '" + twice + "' twice";
  } else if (c.lon == 0 || c.lat == 0) {
    error = std::string("the header line names ") + (c.lat != 0 ? "lat but not lon" : "") +
            (c.lon != 0 ? "lon but not lat" : "") +
            (c.lon == 0 && c.lat == 0 ? "columns but neither lon nor lat" : "");
  }
  if (!error.empty()) return std::nullopt;
  return c;
}

ColumnPointReader::ColumnPointReader(const std::string& path, const PointFileOptions& options)
    : name_(path == "-" ? "(standard input)" : path), strict_(options.strict) {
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
  try {
    open_gzip(path);
  } catch (...) {
    if (owned_) std::fclose(file_);
    throw;
  }
  in_.emplace(file_);
  columns_ = options.columns.value_or(PointColumns{});
  try {
    read_header(options);
  } catch (...) {
    in_.reset();
    if (owned_) std::fclose(file_);
    throw;
  }
}

void ColumnPointReader::open_gzip(const std::string& path) {
  // The first two bytes, then back to the start; standard input from a pipe (or a file
  // read from the middle) cannot go back, and only its first byte is looked at.
  const long start = std::ftell(file_);
  unsigned char magic[2] = {0, 0};
  std::size_t got = 0;
  if (start == 0) {
    got = std::fread(magic, 1, 2, file_);
    std::clearerr(file_);
    std::fseek(file_, 0, SEEK_SET);
  } else {
    const int c = std::getc(file_);
    if (c == EOF) return;
    std::ungetc(c, file_);
    if (c == 0x1f)
      throw InputError(name_,
                       "gzip-compressed points from a pipe are not read: name the file, or "
                       "decompress them first (zcat FILE | quendrill compute)");
    return;
  }
  if (!has_gzip_magic(std::string_view(reinterpret_cast<const char*>(magic), got))) return;
  // Decompressed as the model files are, into memory, and read from there.
  InputTextLimits limits;
  limits.max_bytes = default_memory_budget();
  text_.emplace(InputText::read(path == "-" ? "/dev/stdin" : path, limits));
  const std::string_view text = text_->text();
  static char empty_line[] = "\n";
  std::FILE* memory = text.empty() ? fmemopen(empty_line, 1, "r")
                                   : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (memory == nullptr)
    throw InputError(name_, std::string("cannot read: ") + std::strerror(errno));
  if (owned_) std::fclose(file_);
  file_ = memory;
  owned_ = true;
  total_bytes_ = text.size();
}

void ColumnPointReader::read_header(const PointFileOptions& options) {
  std::string line;
  std::optional<PointColumns> named;
  bool first_line_header = false;
  if (!options.has_header) {
    // Every line is a record; a first one that names the columns is passed over.
    while (in_->next(line)) {
      if (is_comment(line)) continue;
      split_fields(line, fields_);
      if (fields_.empty()) continue;
      std::string error;
      if (!header_point_columns(line, error)) {
        line_ = std::move(line);
        pending_ = true;
        pending_line_ = in_->line_number();
      }
      return;
    }
    return;
  }
  if (!in_->next(line)) return;
  if (!is_comment(line)) {
    // The first line is the header: it names the columns, or it is a title.
    header_ = trim_trailing_blanks(line);
    std::string error;
    named = header_point_columns(header_, error);
    if (!error.empty())
      throw InputError(name_, 1, error + " (--columns and --no-header read it otherwise)");
    first_line_header = true;
  } else {
    // Leading comments: the title is the first, the header the first line after them that
    // names the columns (or a comment made of column names only); else the records begin.
    header_ = trim_trailing_blanks(line);
    do {
      if (is_comment(line)) {
        named = commented_header(line);
        if (named) header_ = trim_trailing_blanks(line);
      } else {
        split_fields(line, fields_);
        if (fields_.empty()) continue;
        std::string error;
        named = header_point_columns(line, error);
        if (!error.empty())
          throw InputError(name_, in_->line_number(),
                           error + " (--columns and --no-header read it otherwise)");
        if (named) {
          header_ = trim_trailing_blanks(line);
        } else {
          line_ = std::move(line);
          pending_ = true;
          pending_line_ = in_->line_number();
        }
        break;
      }
    } while (!named && in_->next(line));
  }
  if (named && options.columns) {
    if (contradicts(*options.columns, *named))
      throw UsageError("--columns " + point_columns_text(*options.columns) +
                       " contradicts the header line of " + name_ + ", which names the columns " +
                       point_columns_text(*named));
    from_header_ = *options.columns == *named;
  } else if (named) {
    columns_ = *named;
    from_header_ = true;
  }
  if (first_line_header) {
    split_fields(header_, fields_);
    Geodetic unused;
    header_is_record_ = !check(unused);
  }
}

ColumnPointReader::~ColumnPointReader() {
  in_.reset();
  if (owned_) std::fclose(file_);
}

std::uint64_t ColumnPointReader::bytes_read() const {
  const long pos = std::ftell(file_);
  return pos > 0 ? static_cast<std::uint64_t>(pos) : 0;
}

std::optional<std::string> ColumnPointReader::check(Geodetic& point) const {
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
    if (field == 0) continue;  // no heights: 0
    const std::string_view f = fields_[field - 1];
    if (parse_real(f, value[k]) && std::isfinite(value[k])) continue;
    // Not a number: an angle in degrees, minutes and seconds (52:22:48N, 13d03'58"E).
    std::string error;
    if (k < 2 &&
        parse_angle(f, k == 0 ? AngleAxis::longitude : AngleAxis::latitude, value[k], error))
      continue;
    if (!error.empty()) return std::string(what) + " '" + std::string(f) + "': " + error;
    return std::string(what) + " '" + std::string(f) + "' is not a number";
  }
  auto text = [&](int field) { return std::string(fields_[field - 1]); };
  if (!(value[0] >= min_lon_deg && value[0] <= max_lon_deg)) {
    return "longitude " + text(columns_.lon) + " beyond -180 ... 360 degrees";
  }
  if (!(std::fabs(value[1]) <= max_abs_lat_deg)) {
    return "latitude " + text(columns_.lat) + " beyond -90 ... 90 degrees";
  }
  if (!(value[2] >= min_height_m && value[2] <= max_height_m)) {
    return "height " + text(columns_.h) + " beyond -100000 ... 100000000 m";
  }
  point = Geodetic{value[1], value[0], value[2]};
  return std::nullopt;
}

bool ColumnPointReader::take_record(PointBatch& batch, long line_no) {
  if (is_comment(line_)) return false;  // a comment holds no record
  split_fields(line_, fields_);
  if (fields_.empty()) return false;  // a line without values holds no record
  Geodetic point;
  if (std::optional<std::string> reason = check(point)) {
    if (strict_) throw InputError(name_, line_no, *reason);
    ++skipped_count_;
    if (first_skipped_.size() < 10) first_skipped_.push_back({line_no, std::move(*reason)});
    return false;
  }
  std::string name;
  if (columns_.name > 0) name = std::string(fields_[columns_.name - 1]);
  batch.add(std::string(trim_trailing_blanks(line_)), std::move(name), line_no, point);
  return true;
}

bool ColumnPointReader::read(PointBatch& batch, std::size_t max_points) {
  std::size_t added = 0;
  if (pending_ && max_points > 0) {
    pending_ = false;
    if (take_record(batch, pending_line_)) ++added;
  }
  while (added < max_points && in_->next(line_)) {
    if (take_record(batch, in_->line_number())) ++added;
  }
  if (in_->error()) throw InputError(name_, in_->line_number() + 1, "read error");
  return added > 0;
}

}  // namespace quendrill
