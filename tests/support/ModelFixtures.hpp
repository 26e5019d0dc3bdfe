// The synthetic model written in each of the formats, and gzip files made with zlib.
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/SyntheticModel.hpp"

namespace quendrill::testing {

inline std::string record_text(const char* key, const Coefficient& c, const char* tail = "") {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s%s%d %d %.15e %.15e%s\n", key, *key ? " " : "", c.n, c.m, c.C,
                c.S, tail);
  return buf;
}

inline std::string native_text(const std::vector<Coefficient>& model,
                               const std::string& header = "3.986004415 6378136.3") {
  std::string s = header + "\n";
  for (const Coefficient& c : model) s += record_text("", c);
  return s;
}

inline std::string table_text(const std::vector<Coefficient>& model) {
  std::string s;
  for (const Coefficient& c : model) s += record_text("", c, " 0.0 0.0");
  return s;
}

// An icgem1.0 file with the given header values and gfc records.
inline std::string gfc_text(const std::vector<Coefficient>& model, const std::string& GM,
                            const std::string& radius, int max_degree,
                            const std::string& extra_header = "") {
  std::string s =
      "comment line before the header\n"
      "begin_of_head ====\n"
      "product_type gravity_field\n"
      "modelname SYNTH\n"
      "earth_gravity_constant " +
      GM +
      "\n"
      "radius " +
      radius +
      "\n"
      "max_degree " +
      std::to_string(max_degree) +
      "\n"
      "errors formal\n"
      "tide_system tide_free\n" +
      extra_header +
      "key n m C S sigmaC sigmaS\n"
      "end_of_head ====\n";
  for (const Coefficient& c : model) s += record_text("gfc", c, " 1.0e-12 1.0e-12");
  return s;
}

// Writes `content` gzip-compressed to `path`.
inline void write_gzip(const std::string& path, const std::string& content) {
  gzFile gz = gzopen(path.c_str(), "wb");
  gzwrite(gz, content.data(), static_cast<unsigned>(content.size()));
  gzclose(gz);
}

}  // namespace quendrill::testing
