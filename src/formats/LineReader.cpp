#include "formats/LineReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quendrill {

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
}

LineReader::LineReader(std::FILE* stream) : file_(stream), owned_(false) {}

LineReader::~LineReader() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
  std::free(buf_);
}

bool LineReader::next(std::string& line, std::size_t max_len) {
  if (file_ == nullptr || error_) return false;
  errno = 0;
  const ssize_t n = ::getline(&buf_, &cap_, file_);
  if (n < 0) {
    if (std::ferror(file_)) error_ = true;
    return false;
  }
  std::size_t len = static_cast<std::size_t>(n);
  if (len > 0 && buf_[len - 1] == '\n') --len;
  if (len > 0 && buf_[len - 1] == '\r') --len;
  if (len > max_len) len = max_len;
  line.assign(buf_, len);
  ++line_no_;
  return true;
}

std::string_view trim_trailing_blanks(std::string_view s) {
  std::size_t len = s.size();
  while (len > 0 && s[len - 1] == ' ') --len;
  return s.substr(0, len);
}

}  // namespace quendrill
