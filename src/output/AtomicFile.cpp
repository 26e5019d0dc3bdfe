#include "output/AtomicFile.hpp"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/Errors.hpp"

namespace quendrill {

namespace {

// The temporary files not yet committed or discarded, for the signal handlers. A slot is
// claimed with a compare-and-swap, filled, then published (state 2); the handler reads only
// published slots, with lock-free atomics and unlink(), both async-signal-safe.
constexpr int registry_size = 64;
struct RegistrySlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a temporary file's name
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
RegistrySlot registry[registry_size];

// The slot of `path`, or -1 when there is none (a name too long, more than registry_size
// files at once: such a file is then not removed on a signal, but otherwise handled alike).
int register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < registry_size; ++i) {
    int expected = 0;
    if (registry[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(registry[i].path, path.c_str(), path.size() + 1);
      registry[i].state.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void unregister_temporary(int& slot) {
  if (slot >= 0) registry[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

extern "C" void remove_temporaries_and_reraise(int signal_number) {
  for (RegistrySlot& slot : registry) {
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  }
  // SA_RESETHAND has restored the default action; the signal, blocked while the handler
  // runs, ends the program as soon as the handler returns.
  ::raise(signal_number);
}

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// `path` with the symbolic links of its last component followed (a relative link is taken
// from the link's folder); errno ELOOP after 40 links.
std::string follow_links(std::string path, int& errnum) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return path;
    const std::string link(buf.data(), static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : (std::filesystem::path(path).parent_path() / link).string();
  }
  errnum = ELOOP;
  return path;
}

// The permission bits a new file gets: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void remove_temporary_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_reraise;
  sigemptyset(&action.sa_mask);
  for (const int s : cleanup_signals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESETHAND;
  for (const int s : cleanup_signals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

AtomicFile::AtomicFile(const std::string& final_path) : final_path_(final_path) {
  if (final_path == "-") {
    to_stdout_ = true;
    file_ = stdout;
    return;
  }
  if (final_path.empty()) {
    set_error("create", ENOENT);
    return;
  }
  struct stat st {};
  if (::stat(final_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A device, FIFO or socket: written where it is. (A folder fails when the file is
    // renamed over it, as the console program's output.txt does.)
    direct_ = true;
    file_ = std::fopen(final_path.c_str(), "w");
    if (file_ == nullptr) set_error("create", errno);
    return;
  }
  int errnum = 0;
  target_path_ = follow_links(final_path, errnum);
  if (errnum != 0) {
    set_error("create", errnum);
    return;
  }

  const std::filesystem::path target(target_path_);
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  const std::string templ = dir + "/." + target.filename().string() + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    set_error("create a temporary file for", errno);
    return;
  }
  temp_path_ = buf.data();
  registry_slot_ = register_temporary(temp_path_);
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    set_error("create", errno);
    ::close(fd);
    discard();
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::set_error(const char* doing, int errnum) {
  ok_ = false;
  doing_ = doing;
  error_ = std::strerror(errnum);
}

std::string AtomicFile::failure() const {
  const std::string name = final_path_.empty()  ? "''"
                           : final_path_ == "-" ? "standard output"
                                                : final_path_;
  if (std::strcmp(doing_, "create a temporary file for") == 0)
    return "cannot create " + name + " (a temporary file in its folder): " + error_;
  return std::string("cannot ") + doing_ + " " + name + ": " + error_;
}

void AtomicFile::discard() {
  if (file_ != nullptr && !to_stdout_) std::fclose(file_);
  file_ = nullptr;
  by_name_ = false;
  if (!temp_path_.empty()) std::remove(temp_path_.c_str());
  temp_path_.clear();
  unregister_temporary(registry_slot_);
}

bool AtomicFile::write(std::string_view s) {
  if (!ok_ || file_ == nullptr) return false;
  if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) set_error("write", errno);
  return ok_;
}

const std::string& AtomicFile::write_by_name() {
  if (file_ != nullptr && !temp_path_.empty()) {
    std::fclose(file_);
    file_ = nullptr;
    by_name_ = true;
  }
  return temp_path_;
}

void AtomicFile::fail(const std::string& reason) {
  ok_ = false;
  doing_ = "write";
  error_ = reason;
}

bool AtomicFile::commit() {
  auto fail_with = [&](int errnum) {
    if (ok_) set_error("write", errnum);
    discard();
    return false;
  };
  if (to_stdout_ || direct_) {
    if (file_ == nullptr) return false;
    if (std::fflush(file_) != 0 && ok_) set_error("write", errno);
    if (direct_ && std::fclose(file_) != 0 && ok_) set_error("write", errno);
    file_ = nullptr;
    return ok_;
  }
  if (file_ == nullptr && !by_name_) return false;
  if (file_ != nullptr) {
    if (std::fflush(file_) != 0 && ok_) set_error("write", errno);
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 && ok_) set_error("write", errno);
  }
  by_name_ = false;
  if (!ok_) return fail_with(0);
  // mkstemp creates the file for its owner only: give it the permission bits of the file
  // it replaces, or those of a new file.
  struct stat st {};
  const mode_t mode = ::stat(target_path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                          ? st.st_mode & 0777
                          : new_file_mode();
  if (::chmod(temp_path_.c_str(), mode) != 0) return fail_with(errno);
  if (std::rename(temp_path_.c_str(), target_path_.c_str()) != 0) return fail_with(errno);
  temp_path_.clear();
  unregister_temporary(registry_slot_);
  return true;
}

namespace {

bool same_regular_file(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return same_regular_file(sa, sb);
}

bool is_standard_input(const std::string& path) {
  if (path == "-") return false;
  struct stat in {
  }, file{};
  if (::fstat(STDIN_FILENO, &in) != 0 || ::stat(path.c_str(), &file) != 0) return false;
  return same_regular_file(in, file);
}

void refuse_output_over_inputs(const NamedFile& output, std::initializer_list<NamedFile> inputs) {
  for (const NamedFile& input : inputs) {
    // "-" reads standard input, which a shell may have opened on the output (`< p.txt`).
    const std::string input_name = input.path == "-"
                                       ? std::string("standard input")
                                       : std::string(input.option) + " " + std::string(input.path);
    const bool same = input.path == "-"
                          ? is_standard_input(std::string(output.path))
                          : same_file(std::string(output.path), std::string(input.path));
    if (!same) continue;
    throw UsageError(std::string(output.option) + " " + std::string(output.path) +
                     " is the same file as " + input_name +
                     ": quendrill does not write over its inputs");
  }
}

}  // namespace quendrill
