#include "formats/NativeModelLoader.hpp"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "formats/FileRecognition.hpp"
#include "formats/InputText.hpp"
#include "formats/LineReader.hpp"
#include "formats/MemoryBudget.hpp"
#include "formats/RecordFields.hpp"

namespace quendrill {

int nearest_int(double x) {
  const double r = std::round(x);
  if (!(r > INT_MIN)) return INT_MIN;
  if (!(r < INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

int native_record_fields(std::string_view line, NativeRecordFields& r) {
  if (line.size() > record_len) line = line.substr(0, record_len);
  const char* p = line.data();
  const char* end = p + line.size();
  int count = 0;
  for (; count < 4; ++count) {
    const int kind = next_number_field(p, end, r.values[count], r.fields[count]);
    if (kind == 0) break;
    r.numbers[count] = kind > 0;
    if (kind < 0) r.values[count] = -1.0;
  }
  return count;
}

bool load_model_text(std::string_view text, std::span<double> CNM, std::span<double> SNM,
                     int& MAXN) {
  const int limit = MAXN;
  bool have_last = false;
  bool numbers = true;
  int last_degree = 0;
  const std::size_t header_end = text.find('\n');
  std::size_t p = header_end == std::string_view::npos ? text.size() : header_end + 1;
  NativeRecordFields f;
  while (p < text.size()) {
    const void* nl = std::memchr(text.data() + p, '\n', text.size() - p);
    std::size_t len =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - (text.data() + p))
                      : text.size() - p;
    const std::size_t next = p + len + 1;
    if (len > 0 && text[p + len - 1] == '\r') --len;
    if (native_record_fields(text.substr(p, len), f) == 4) {
      const double* v = f.values;  // -1 for a token that is not a number, as ever
      numbers = numbers && f.numbers[0] && f.numbers[1] && f.numbers[2] && f.numbers[3];
      const int n = nearest_int(v[0]);
      const int m = nearest_int(v[1]);
      have_last = true;
      last_degree = n;
      if (n <= limit && m <= n && n >= 1 && m >= 0) {
        CNM[cnm_index(n, m)] = v[2];
        SNM[cnm_index(n, m)] = v[3];
      }
    }
    p = next;
  }
  if (!have_last || last_degree < 0) {
    MAXN = 0;
  } else if (last_degree < MAXN) {
    MAXN = last_degree;
  }
  return numbers;
}

void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN) {
  try {
    InputTextLimits limits;
    limits.decompress = false;
    limits.max_bytes = default_memory_budget();
    const InputText text = InputText::read(path, limits);
    load_model_text(text.text(), CNM, SNM, MAXN);
  } catch (const InputError&) {
    MAXN = 0;
  }
}

int load_console_model(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                       int& MAXN) {
  InputTextLimits limits;
  limits.decompress = false;  // the console program reads no gzip files
  limits.max_bytes = default_memory_budget();
  try {
    const InputText text = InputText::read(path, limits);
    const int KND = model_file_faults(text.text());
    if (KND > 0) return KND;
    return load_model_text(text.text(), CNM, SNM, MAXN) ? 0 : 1;
  } catch (const InputError&) {
    return 1;  // missing, unreadable, beyond the memory budget
  }
}

}  // namespace quendrill
