#include "formats/InputText.hpp"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/Errors.hpp"
#include "core/LargeArrays.hpp"
#include "formats/MemoryBudget.hpp"

namespace quendrill {

namespace {

// A growing heap buffer of raw bytes (no zero-filling of what will be overwritten).
struct Bytes {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { std::free(data); }
  void reserve(std::size_t n) {
    if (n <= capacity) return;
    char* p = static_cast<char*>(std::realloc(data, n));
    if (p == nullptr) throw std::bad_alloc();
    advise_huge_pages(p + capacity, n - capacity);  // the part not yet written
    data = p;
    capacity = n;
  }
  char* release() {
    char* p = data;
    data = nullptr;
    size = capacity = 0;
    return p;
  }
};

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

[[noreturn]] void too_large(const std::string& path, const char* what, std::uint64_t bound) {
  throw InputError(path, std::string(what) + " more than " +
                             memory_text(static_cast<double>(bound)) +
                             ", the memory budget (--max-memory raises it)");
}

// Reads a file descriptor to its end (a pipe, a FIFO, a device), at most `bound` bytes.
void read_all(int fd, const std::string& path, std::uint64_t bound, Bytes& out,
              std::size_t stop = 0) {
  std::size_t chunk = 1 << 16;
  while (stop == 0 || out.size < stop) {
    if (stop != 0) chunk = std::min(chunk, stop - out.size);
    if (out.size + chunk > out.capacity) {
      const std::uint64_t want = std::max<std::uint64_t>(out.capacity * 2, out.size + chunk);
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, bound + chunk)));
    }
    const ssize_t n = ::read(fd, out.data + out.size, std::min(chunk, out.capacity - out.size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputError(path, errno_text("cannot read"));
    if (n == 0) return;
    out.size += static_cast<std::size_t>(n);
    if (out.size > bound) too_large(path, "holds", bound);
    chunk = std::min<std::size_t>(chunk * 2, 1 << 22);
  }
}

bool all_zero(const unsigned char* p, std::size_t n) {
  return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
}

// Checks the lines of out[from, out.size) against the bound; `line_start` is the offset
// where the current line began.
void check_line_lengths(const Bytes& out, std::size_t from, std::size_t& line_start,
                        std::size_t max_line, const std::string& path) {
  if (max_line == 0) return;
  const char* p = out.data + from;
  const char* end = out.data + out.size;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) break;
    line_start = static_cast<std::size_t>(static_cast<const char*>(nl) - out.data) + 1;
    p = out.data + line_start;
  }
  if (out.size - line_start > max_line) {
    const long line = 1 + std::count(out.data, out.data + line_start, '\n');
    throw InputError(path, line,
                     "line longer than " + std::to_string(max_line) +
                         " characters in the decompressed text: not a model file");
  }
}

// Streaming decompression with zlib: every gzip member in turn, trailing NUL bytes
// allowed; the decompressed text bounded by `bound` bytes and its lines by `max_line`.
// With `stop` > 0 the decompression ends once `stop` bytes of text are out, and
// `input_cut` says the compressed bytes are only the start of the file, so that their end
// inside the stream is no damage. True when the text is complete.
bool gunzip_stream(const unsigned char* in, std::size_t in_size, const std::string& path,
                   std::uint64_t bound, std::size_t max_line, Bytes& out, std::size_t stop = 0,
                   bool input_cut = false) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{zs};
  std::size_t line_start = 0;
  std::size_t consumed = 0;
  while (true) {
    zs.next_in = const_cast<unsigned char*>(in + consumed);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in_size - consumed, 1u << 30));
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (out.capacity - out.size < (1 << 16)) {
        const std::uint64_t want = std::max<std::uint64_t>(out.capacity * 2, out.size + (1 << 20));
        if (out.size >= bound) too_large(path, "decompresses to", bound);
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, bound + (1 << 16))));
      }
      const std::size_t before = out.size;
      zs.next_out = reinterpret_cast<unsigned char*>(out.data + out.size);
      zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.capacity - out.size, 1u << 30));
      const uInt avail_before = zs.avail_in;
      rc = inflate(&zs, Z_NO_FLUSH);
      out.size = out.capacity - zs.avail_out;
      consumed += avail_before - zs.avail_in;
      check_line_lengths(out, before, line_start, max_line, path);
      if (out.size > bound) too_large(path, "decompresses to", bound);
      if (stop != 0 && out.size >= stop) return false;
      if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed < in_size) {
        zs.next_in = const_cast<unsigned char*>(in + consumed);
        zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in_size - consumed, 1u << 30));
        rc = Z_OK;
      }
    }
    if (rc == Z_STREAM_END) {
      const std::size_t rest = in_size - consumed;
      if (rest >= 2 && in[consumed] == 0x1f && in[consumed + 1] == 0x8b) {
        inflateReset(&zs);  // a further member
        continue;
      }
      if (rest > 0 && !all_zero(in + consumed, rest)) {
        throw InputError(path, "damaged gzip data: " + std::to_string(rest) +
                                   " bytes that are not gzip data follow the compressed text");
      }
      return !input_cut;
    }
    if (rc == Z_BUF_ERROR) {  // the input ended inside the stream
      if (input_cut) return false;
      if (zs.total_out == 0 && out.size == 0) {
        throw InputError(path,
                         "damaged gzip data: the file ends after the gzip header, before any "
                         "compressed data (" +
                             std::to_string(in_size) + " bytes in all)");
      }
      throw InputError(path, "damaged gzip data: the compressed data end early (a cut file?)");
    }
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    throw InputError(path, std::string("damaged gzip data: ") +
                               (zs.msg != nullptr ? zs.msg : "invalid compressed data"));
  }
}

// Whole-buffer decompression with libdeflate when the size the gzip trailer states is
// plausible; false when the data need the streaming path (several members, a stated size
// that is wrong or implausible, damaged data whose diagnosis zlib gives).
bool gunzip_whole(const unsigned char* in, std::size_t in_size, std::uint64_t bound, Bytes& out) {
  if (in_size < 18) return false;
  const std::uint32_t stated = static_cast<std::uint32_t>(in[in_size - 4]) |
                               static_cast<std::uint32_t>(in[in_size - 3]) << 8 |
                               static_cast<std::uint32_t>(in[in_size - 2]) << 16 |
                               static_cast<std::uint32_t>(in[in_size - 1]) << 24;
  // Text models compress by a factor below 20; a higher ratio (or a size the budget does
  // not allow) goes the streaming way, which bounds the lines as it unpacks.
  if (stated > bound || stated > 64.0 * static_cast<double>(in_size) + 4096) return false;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) throw std::bad_alloc();
  out.reserve(std::max<std::size_t>(stated, 1));
  std::size_t in_used = 0;
  std::size_t out_used = 0;
  const libdeflate_result rc =
      libdeflate_gzip_decompress_ex(d, in, in_size, out.data, stated, &in_used, &out_used);
  libdeflate_free_decompressor(d);
  if (rc != LIBDEFLATE_SUCCESS || out_used != stated) return false;
  if (in_used < in_size && !all_zero(in + in_used, in_size - in_used)) return false;
  out.size = out_used;
  return true;
}

}  // namespace

bool has_gzip_magic(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

InputText InputText::read(const std::string& path, const InputTextLimits& limits) {
  // A prefix is read from regular files only: opening without blocking and checking the
  // kind of file before any read keeps a FIFO or a device from holding the reading up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (limits.prefix > 0 ? O_NONBLOCK : 0));
  if (fd < 0) throw InputError(path, errno_text("cannot open"));
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_fd{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw InputError(path, errno_text("cannot open"));
  if (S_ISDIR(st.st_mode)) throw InputError(path, "cannot open: is a directory");
  if (limits.prefix > 0 && !S_ISREG(st.st_mode)) throw InputError(path, "not a regular file");

  InputText t;
  Bytes raw;
  std::string_view bytes;
  if (limits.prefix > 0) {
    read_all(fd, path, limits.max_bytes, raw, limits.prefix);
    bytes = std::string_view(raw.data, raw.size);
    t.cut_ = static_cast<std::uint64_t>(st.st_size) > raw.size;
  } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      t.map_ = p;
      t.map_size_ = size;
      bytes = std::string_view(static_cast<const char*>(p), size);
    }
  }
  if (t.map_ == nullptr && limits.prefix == 0) {
    // Not a regular file, or one the system cannot map: read once, to its end.
    read_all(fd, path, limits.max_bytes, raw);
    bytes = std::string_view(raw.data, raw.size);
  }

  if (limits.decompress && has_gzip_magic(bytes)) {
    t.gzip_ = true;
    Bytes text;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    if (limits.prefix > 0) {
      t.cut_ = !gunzip_stream(in, bytes.size(), path, limits.max_bytes, limits.max_line, text,
                              limits.prefix, t.cut_);
    } else if (!gunzip_whole(in, bytes.size(), limits.max_bytes, text)) {
      text.size = 0;
      gunzip_stream(in, bytes.size(), path, limits.max_bytes, limits.max_line, text);
    }
    t.release();  // the compressed bytes are no longer needed
    t.gzip_ = true;
    t.heap_capacity_ = text.capacity;
    const std::size_t size = text.size;
    t.heap_ = text.release();
    t.text_ = std::string_view(t.heap_, size);
  } else if (t.map_ != nullptr) {
    t.text_ = bytes;
  } else {
    t.heap_capacity_ = raw.capacity;
    const std::size_t size = raw.size;
    t.heap_ = raw.release();
    t.text_ = std::string_view(t.heap_, size);
  }
  if (t.text_.substr(0, 3) == "\xEF\xBB\xBF") {
    t.text_.remove_prefix(3);
    t.bom_ = true;
  }
  return t;
}

InputText::InputText(InputText&& other) noexcept { *this = std::move(other); }

InputText& InputText::operator=(InputText&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    map_size_ = std::exchange(other.map_size_, 0);
    heap_ = std::exchange(other.heap_, nullptr);
    heap_capacity_ = std::exchange(other.heap_capacity_, 0);
    text_ = std::exchange(other.text_, {});
    gzip_ = other.gzip_;
    bom_ = other.bom_;
    cut_ = other.cut_;
  }
  return *this;
}

InputText::~InputText() { release(); }

void InputText::release() {
  if (map_ != nullptr) ::munmap(map_, map_size_);
  std::free(heap_);
  map_ = nullptr;
  map_size_ = 0;
  heap_ = nullptr;
  heap_capacity_ = 0;
  text_ = {};
}

}  // namespace quendrill
