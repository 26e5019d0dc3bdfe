#include "formats/GzipText.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/Errors.hpp"

namespace quendrill {

bool has_gzip_magic(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char magic[2] = {0, 0};
  const std::size_t n = std::fread(magic, 1, 2, f);
  std::fclose(f);
  return n == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

GzipText::GzipText(const std::string& gz_path) : gz_path_(gz_path) {
  gzFile gz = gzopen(gz_path.c_str(), "rb");
  if (gz == nullptr) {
    throw InputError(gz_path, std::string("cannot open: ") +
                                  (errno != 0 ? std::strerror(errno) : "out of memory"));
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    gzclose(gz);
    throw InputError(gz_path, std::string("cannot decompress: ") + std::strerror(errno));
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  text_path_ = "/proc/self/fd/" + std::to_string(read_fd_);
  gzbuffer(gz, 1 << 17);
  feeder_ = std::thread([this, gz] { feed(gz); });
}

void GzipText::feed(void* handle) {
  gzFile gz = static_cast<gzFile>(handle);
  // A reader that stops early closes the pipe: write() then fails with EPIPE, and the
  // SIGPIPE it raises must neither end the program nor outlive this thread.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::vector<char> buf(1 << 16);
  bool reader_gone = false;
  while (!reader_gone) {
    const int n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      int code = 0;
      error_ = std::string("damaged gzip data: ") + gzerror(gz, &code);
      break;
    }
    if (n == 0) {
      // gzread reports the end of a stream cut short only through gzerror.
      int code = 0;
      const char* msg = gzerror(gz, &code);
      if (code != Z_OK) error_ = std::string("damaged gzip data: ") + msg;
      break;
    }
    for (int done = 0; done < n;) {
      const ssize_t w = ::write(write_fd_, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        reader_gone = true;
        break;
      }
      done += static_cast<int>(w);
    }
  }
  if (reader_gone) {
    const timespec no_wait{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);  // drop the pending SIGPIPE
  }
  gzclose(gz);
  ::close(write_fd_);  // end of the text for the reader
}

void GzipText::finish() {
  if (read_fd_ >= 0) {
    ::close(read_fd_);
    read_fd_ = -1;
  }
  if (feeder_.joinable()) feeder_.join();
  if (!error_.empty()) {
    std::string what;
    what.swap(error_);
    throw InputError(gz_path_, what);
  }
}

GzipText::~GzipText() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (feeder_.joinable()) feeder_.join();
}

}  // namespace quendrill
