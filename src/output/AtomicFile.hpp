// A result file that appears complete or not at all: it is written under a temporary name
// in the same folder and renamed over its final name by commit(). Until then an earlier
// file of that name stays as it was, and a failed run leaves nothing behind. Every writer
// of results uses it: the text and CSV points, xyz and netCDF grids, maps.
//
// What the final name may be:
//   "-"              standard output;
//   a regular file   replaced by the new one, which keeps the earlier file's permission
//                    bits (0600 stays 0600; a new file gets 0666 less the umask);
//   a symbolic link  followed: the file it leads to is replaced atomically as above, in
//                    that file's folder, and the link stays a link;
//   another file     a device, a FIFO or a socket (/dev/null, a pipe of the shell) is
//                    written directly, as standard output is, for it cannot be replaced.
// An empty name cannot be created; a folder fails at commit().
//
// The temporary names are kept in a registry, so that remove_temporary_files_on_signals()
// can delete them when a signal ends the program.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quendrill {

class AtomicFile {
 public:
  explicit AtomicFile(const std::string& final_path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the file could not be created (failure() tells why).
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
  // Empty when the output is not written under a temporary name (standard output, a
  // device or a FIFO), which such a library cannot write.
  const std::string& write_by_name();
  // Records a failure of such a library's writing: commit() then fails with `reason`.
  void fail(const std::string& reason);

  const std::string& path() const { return final_path_; }
  // The reason of the last failure, from the system ("No space left on device").
  const std::string& error() const { return error_; }
  // The last failure as a message: "cannot create out.csv (a temporary file in its
  // folder): Permission denied", "cannot write grid.nc: File too large".
  std::string failure() const;

 private:
  void set_error(const char* doing, int errnum);

  std::string final_path_;
  std::string target_path_;  // the file replaced: the final path with its links followed
  std::string temp_path_;
  int registry_slot_ = -1;
  std::FILE* file_ = nullptr;
  bool to_stdout_ = false;
  bool direct_ = false;  // a device or FIFO written in place
  bool by_name_ = false;
  bool ok_ = true;
  const char* doing_ = "write";
  std::string error_;
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGXFSZ that delete the temporary files
// of every AtomicFile not yet committed, then end the program by the same signal (exit
// status 128 + its number, as without the handler). An earlier file of the final name
// stays as it was. Signals ignored when the program started stay ignored (nohup).
void remove_temporary_files_on_signals();

// True when both names lead to the same existing regular file: the same device and inode,
// through symbolic links, "..", and hard links. "-" names no file.
bool same_file(const std::string& a, const std::string& b);
// True when `path` names the regular file open as standard input (`< path` in a shell).
bool is_standard_input(const std::string& path);

// A file named on the command line, with the option that named it.
struct NamedFile {
  std::string_view option;  // "-o", "-p", "-m"
  std::string_view path;
};
// Throws UsageError when the output is the same file as one of the inputs: writing it
// would destroy that input ("-o p.txt is the same file as -p p.txt: ..."). An input "-" is
// standard input, compared by the file it is open on.
void refuse_output_over_inputs(const NamedFile& output, std::initializer_list<NamedFile> inputs);

}  // namespace quendrill
