#include "output/AtomicFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quendrill {

AtomicFile::AtomicFile(const std::string& final_path) : final_path_(final_path) {
  if (final_path == "-") {
    to_stdout_ = true;
    file_ = stdout;
    return;
  }
  const std::filesystem::path p(final_path);
  const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
  const std::string templ = dir + "/." + p.filename().string() + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return;
  temp_path_ = buf.data();
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    ::close(fd);
    std::remove(temp_path_.c_str());
    temp_path_.clear();
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr && !to_stdout_) std::fclose(file_);
  if (!temp_path_.empty()) std::remove(temp_path_.c_str());
}

bool AtomicFile::write(std::string_view s) {
  if (!ok_ || file_ == nullptr) return false;
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) ok_ = false;
  return ok_;
}

bool AtomicFile::commit() {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0) ok_ = false;
  if (to_stdout_) {
    file_ = nullptr;
    return ok_;
  }
  // mkstemp creates the file for its owner only; give it the permissions of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(::fileno(file_), 0666 & ~mask) != 0) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  if (!ok_) return false;
  if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return false;
  temp_path_.clear();
  return true;
}

}  // namespace quendrill
