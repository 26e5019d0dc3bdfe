#include "formats/LineReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quendrill {

namespace {

constexpr std::size_t buffer_size = 1 << 16;

}  // namespace

LineReader::LineReader(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return;
  }
  file_ = ::fdopen(fd, "r");
  if (file_ == nullptr) {
    ::close(fd);
    return;
  }
  owned_ = true;
  buf_ = std::make_unique<char[]>(buffer_size);
}

LineReader::LineReader(std::FILE* stream)
    : file_(stream), owned_(false), buf_(std::make_unique<char[]>(buffer_size)) {}

LineReader::~LineReader() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

bool LineReader::fill() {
  if (file_ == nullptr || error_) return false;
  pos_ = 0;
  end_ = std::fread(buf_.get(), 1, buffer_size, file_);
  if (end_ == 0) {
    if (std::ferror(file_)) error_ = true;
    return false;
  }
  if (at_start_) {
    at_start_ = false;
    // A UTF-8 byte-order mark; a file shorter than the buffer shows it whole here.
    if (end_ >= 3 && std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  return true;
}

bool LineReader::next(std::string& line, std::size_t max_len) {
  if (file_ == nullptr || error_) return false;
  // A buffer can be used up by the byte-order mark alone: a file of nothing else is empty.
  while (pos_ == end_) {
    if (!fill()) return false;
  }
  line.clear();
  std::size_t total = 0;  // characters of the line, kept or not
  while (true) {
    const char* start = buf_.get() + pos_;
    const std::size_t avail = end_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    const std::size_t len =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
    if (total < max_len) line.append(start, std::min(len, max_len - total));
    total += len;
    if (nl != nullptr) {
      pos_ += len + 1;
      break;
    }
    pos_ = end_;
    if (!fill()) {
      if (error_) return false;
      break;  // a last line without a terminator
    }
  }
  // CR LF: the CR belongs to the terminator (it is beyond the cut of a longer line).
  if (total <= max_len && !line.empty() && line.back() == '\r') line.pop_back();
  ++line_no_;
  return true;
}

std::string_view trim_trailing_blanks(std::string_view s) {
  std::size_t len = s.size();
  while (len > 0 && s[len - 1] == ' ') --len;
  return s.substr(0, len);
}

}  // namespace quendrill
