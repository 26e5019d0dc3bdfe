#include "output/AtomicFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  temp_path_ = buf.data();
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    ::close(fd);
    std::remove(temp_path_.c_str());
    temp_path_.clear();
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (file_ != nullptr && !to_stdout_) std::fclose(file_);
  file_ = nullptr;
  by_name_ = false;
  if (!temp_path_.empty()) std::remove(temp_path_.c_str());
  temp_path_.clear();
}

bool AtomicFile::write(std::string_view s) {
  if (!ok_ || file_ == nullptr) return false;
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) {
    ok_ = false;
    error_ = std::strerror(errno);
  }
  return ok_;
}

const std::string& AtomicFile::write_by_name() {
  if (file_ != nullptr && !to_stdout_) {
    std::fclose(file_);
    file_ = nullptr;
    by_name_ = !temp_path_.empty();
  }
  return temp_path_;
}

bool AtomicFile::commit() {
  auto fail = [&] {
    if (error_.empty()) error_ = std::strerror(errno);
    discard();
    return false;
  };
  if (to_stdout_) {
    if (file_ == nullptr) return false;
    if (std::fflush(file_) != 0) ok_ = false;
    file_ = nullptr;
    return ok_;
  }
  if (file_ == nullptr && !by_name_) return false;
  if (file_ != nullptr) {
    if (std::fflush(file_) != 0 && ok_) {
      ok_ = false;
      error_ = std::strerror(errno);
    }
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 && ok_) {
      ok_ = false;
      error_ = std::strerror(errno);
    }
  }
  by_name_ = false;
  if (!ok_) return fail();
  // mkstemp creates the file for its owner only; give it the permissions of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(temp_path_.c_str(), 0666 & ~mask) != 0) return fail();
  if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return fail();
  temp_path_.clear();
  return true;
}

}  // namespace quendrill
