// The whole text of an input file in memory, read once: a regular file is mapped, anything
// else (a pipe, a FIFO, /dev/stdin, a character device) is read to its end, and content
// that begins with the gzip magic bytes is decompressed (libdeflate for whole files whose
// stated size is plausible, zlib streaming otherwise). A UTF-8 byte-order mark at the start
// is not part of the text. Every size is checked against a bound before memory is claimed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrill {

struct InputTextLimits {
  // The most bytes held in memory: the text of a pipe or the decompressed text.
  std::uint64_t max_bytes = std::uint64_t{1} << 32;
  // When decompressing by streaming, a line longer than this ends the reading with an
  // error (0: no bound), so that compressed data without line ends are not unpacked whole.
  std::size_t max_line = 0;
  // False: gzip content is taken as it is (the console program reads no gzip files).
  bool decompress = true;
  // Nonzero: only the start of the text is wanted (a header), at most about this many
  // bytes: a regular file is read up to that many bytes and no further, gzip content is
  // decompressed until that many bytes of text are out, and anything that is not a
  // regular file is refused before any read. The text may then end inside a line.
  std::size_t prefix = 0;
};

class InputText {
 public:
  // Reads `path`. Throws InputError for a file that cannot be opened or read, a directory
  // (with a prefix limit: anything but a regular file),
  // damaged gzip data, and text beyond the limits. An empty file gives an empty text.
  static InputText read(const std::string& path, const InputTextLimits& limits = {});

  InputText(InputText&& other) noexcept;
  InputText& operator=(InputText&& other) noexcept;
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;
  ~InputText();

  // The text, without a leading UTF-8 byte-order mark.
  std::string_view text() const { return text_; }
  bool gzip() const { return gzip_; }
  bool had_byte_order_mark() const { return bom_; }
  // The text is only the start of the file's (InputTextLimits::prefix).
  bool cut() const { return cut_; }
  // Memory held for the text apart from a mapping of the file: what counts against a budget.
  std::uint64_t heap_bytes() const { return heap_capacity_; }

 private:
  InputText() = default;
  void release();

  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  char* heap_ = nullptr;
  std::size_t heap_capacity_ = 0;
  std::string_view text_;
  bool gzip_ = false;
  bool bom_ = false;
  bool cut_ = false;
};

// True when `bytes` begin with the gzip magic bytes 1f 8b.
bool has_gzip_magic(std::string_view bytes);

}  // namespace quendrill
