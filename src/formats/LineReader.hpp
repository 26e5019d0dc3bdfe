// Reading text files line by line, the way the input files are read everywhere: the line
// terminator (LF, or CR LF) is not part of the line, and only the first `max_len`
// characters of a line are kept: the rest of a longer line is read past, never stored, so
// that a line of gigabytes costs no memory. A last line without a terminator is still a
// line. A UTF-8 byte-order mark at the start of the file is not part of the first line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace quendrill {

// Length of the text buffers of the program: file names and input lines.
inline constexpr std::size_t record_len = 800;

class LineReader {
 public:
  // Opens `path` for reading. A directory or an unreadable file leaves the reader closed.
  explicit LineReader(const std::string& path);
  // Reads from an already open stream (standard input); the stream is not closed.
  explicit LineReader(std::FILE* stream);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool is_open() const { return file_ != nullptr; }
  // Next line into `line`, cut to `max_len` characters. False at the end of the file or
  // on a read error; error() tells the two apart.
  bool next(std::string& line, std::size_t max_len = record_len);
  bool error() const { return error_; }
  // Number of lines read so far (the number of the line last returned).
  long line_number() const { return line_no_; }

 private:
  bool fill();  // more bytes into the buffer; false at the end or on an error

  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool error_ = false;
  bool at_start_ = true;
  long line_no_ = 0;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// `s` without its trailing blanks (only the blank, code 32, counts; tabs stay).
std::string_view trim_trailing_blanks(std::string_view s);

}  // namespace quendrill
