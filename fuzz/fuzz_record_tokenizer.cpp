// The record tokenizer and the number grammar: PICKRECORD (the console program's reader),
// free_format_number, the one-pass field reader of the model readers and the decimal
// parts of unnormalized coefficients must agree on every line.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"
#include "formats/NativeModelLoader.hpp"
#include "formats/RecordFields.hpp"
#include "formats/TextFields.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace quendrill;
using fuzz::check;

namespace {

bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  RecordValues REC;
  REC.fill(7.0);
  int KLN = -1;
  int SN = -1;
  PICKRECORD(line, KLN, REC, SN);
  check(SN >= 0 && SN <= rec_values, "SN within 0 ... 800");
  check(KLN >= 0 && KLN <= static_cast<int>(record_len), "KLN within 0 ... 800");

  // The values of the line cut to 800 characters are those of its fields.
  const std::string_view cut = line.substr(0, record_len);
  std::vector<std::string_view> fields;
  split_fields(cut, fields);
  if (KLN >= 2) {
    check(static_cast<std::size_t>(SN) == std::min<std::size_t>(fields.size(), rec_values),
          "PICKRECORD counts the fields");
  } else {
    check(SN == 0, "a line of fewer than two characters holds no values");
  }
  for (int k = 0; k < SN; ++k) {
    double v = 0.0;
    const bool number = free_format_number(fields[static_cast<std::size_t>(k)], v);
    check(same(REC[static_cast<std::size_t>(k) + 1], number ? v : -1.0),
          "PICKRECORD's value is free_format_number's, or -1");
    check(!number || std::isfinite(v), "a number is finite");
  }

  // The one-pass reader of fields agrees with splitting and free_format_number.
  std::vector<std::string_view> all;
  split_fields(line, all);
  const char* p = line.data();
  const char* end = p + line.size();
  std::size_t k = 0;
  while (true) {
    double v = 0.0;
    std::string_view f;
    const int kind = next_number_field(p, end, v, f);
    if (kind == 0) break;
    check(k < all.size() && f == all[k], "next_number_field gives the fields in order");
    double w = 0.0;
    const bool number = free_format_number(f, w);
    check(number == (kind > 0), "next_number_field knows numbers as free_format_number does");
    check(!number || (same(v, w) && std::isfinite(v)), "next_number_field's value");
    // The decimal parts of a number give it back (the reading of unnormalized files).
    double mantissa = 0.0;
    int e10 = 0;
    if (number && field_decimal(f, mantissa, e10) && std::abs(e10) < 250 && w != 0.0 &&
        std::fabs(w) > 1e-250 && std::fabs(w) < 1e250) {
      const double back = mantissa * std::pow(10.0, e10);
      check(std::fabs(back - w) <= 1e-12 * std::fabs(w), "field_decimal's parts give the value");
    }
    ++k;
  }
  check(k == all.size(), "next_number_field reads every field");

  // The native record reader of the model loaders agrees with PICKRECORD.
  NativeRecordFields r;
  const int n = native_record_fields(line, r);
  check(n == std::min(SN, 4) || (KLN < 2 && n <= 1), "native_record_fields counts as PICKRECORD");
  for (int i = 0; i < n && KLN >= 2; ++i) {
    check(same(r.values[i], REC[static_cast<std::size_t>(i) + 1]), "native record values");
  }
  return 0;
}
