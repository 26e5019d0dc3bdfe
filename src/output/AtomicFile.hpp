// A result file that appears complete or not at all: it is written under a temporary name
// in the same folder and renamed over its final name by commit(). Until then an earlier
// file of that name stays as it was, and a failed run leaves nothing behind. The name "-"
// writes to standard output instead. Every writer of results uses it: the text and CSV
// points, xyz and netCDF grids, maps.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quendrill {

class AtomicFile {
 public:
  explicit AtomicFile(const std::string& final_path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the temporary file could not be created (error() tells why).
  bool is_open() const { return file_ != nullptr || by_name_; }
  // False once any write has failed (a full disk, a size limit).
  bool write(std::string_view s);
  // Flushes, closes and renames over the final name; false if anything failed, and then
  // the temporary file is removed.
  bool commit();
  // Removes the temporary file; commit() then fails.
  void discard();

  // For libraries that write a file by its name (netCDF): closes the stream and returns the
  // temporary file's name, which the library may recreate; commit() renames it as usual.
  const std::string& write_by_name();

  const std::string& path() const { return final_path_; }
  // The reason of the last failure, from the system ("No space left on device").
  const std::string& error() const { return error_; }

 private:
  std::string final_path_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
  bool to_stdout_ = false;
  bool by_name_ = false;
  bool ok_ = true;
  std::string error_;
};

}  // namespace quendrill
