// Reading gzip-compressed text files without unpacking them on disk. The decompressed
// text is offered under a file name (/proc/self/fd/N, the read end of a pipe) fed by a
// thread that reads the compressed file through zlib, so that every reader that opens a
// file by name (the line reader, the model recogniser and loader) reads it unchanged and
// in constant memory.
#pragma once

#include <string>
#include <thread>
#include <utility>

namespace quendrill {

// True when the file begins with the gzip magic bytes 1f 8b.
bool has_gzip_magic(const std::string& path);

class GzipText {
 public:
  // Starts decompressing `gz_path`. Throws InputError when the file cannot be opened.
  explicit GzipText(const std::string& gz_path);
  ~GzipText();
  GzipText(const GzipText&) = delete;
  GzipText& operator=(const GzipText&) = delete;

  // The name under which the decompressed text can be opened, once, for reading.
  const std::string& path() const { return text_path_; }
  // Stops the decompression (a reader may stop before the end) and throws InputError when
  // the compressed data were damaged or cut short before the point the reader reached.
  void finish();

 private:
  void feed(void* gz);

  std::string gz_path_;
  std::string text_path_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::thread feeder_;
  std::string error_;  // set by the feeder
};

// Calls read(text_path) with the name of a plain text file holding the text of `path`:
// `path` itself, or its decompressed text when it is gzip-compressed; returns the result.
template <class Read>
auto with_text_of(const std::string& path, bool gzip, Read&& read) {
  if (!gzip) return read(path);
  GzipText text(path);
  auto result = read(text.path());
  text.finish();
  return result;
}

// A text file that may be gzip-compressed. Each pass over it reads it from its start (and
// decompresses it afresh).
struct TextFile {
  std::string path;
  bool gzip = false;
  // Calls read(text_path) with a plain text name for the content, returns its result.
  template <class Read>
  auto pass(Read&& read) const {
    return with_text_of(path, gzip, std::forward<Read>(read));
  }
};

}  // namespace quendrill
