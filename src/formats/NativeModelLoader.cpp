#include "formats/NativeModelLoader.hpp"

#include <climits>
#include <cmath>

#include "core/Triangle.hpp"
#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

namespace {

// Nearest integer, halves away from zero, clamped to the int range.
int nearest_int(double x) {
  const double r = std::round(x);
  if (!(r > INT_MIN)) return INT_MIN;
  if (!(r < INT_MAX)) return INT_MAX;
  return static_cast<int>(r);
}

}  // namespace

bool scan_model_records(const std::string& path,
                        const std::function<void(int n, int m, double C, double S)>& visit,
                        int& last_degree, bool* read_error, std::string* header) {
  LineReader in(path);
  std::string line;
  RecordValues REC{};
  int KLN = 0;
  int SN = 0;
  bool have_last = false;
  if (in.next(line)) {
    if (header != nullptr) *header = line;
    while (in.next(line)) {
      if (trim_trailing_blanks(line).size() < 2) continue;
      PICKRECORD(line, KLN, REC, SN);
      if (SN < 4) continue;
      const int n = nearest_int(REC[1]);
      const int m = nearest_int(REC[2]);
      have_last = true;
      last_degree = n;
      visit(n, m, REC[3], REC[4]);
    }
  }
  if (read_error != nullptr) *read_error = in.error();
  return have_last;
}

void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN) {
  int last_degree = 0;
  const int limit = MAXN;
  const bool have_last = scan_model_records(
      path,
      [&](int n, int m, double C, double S) {
        if (n > limit || m > n || n < 1 || m < 0) return;
        CNM[cnm_index(n, m)] = C;
        SNM[cnm_index(n, m)] = S;
      },
      last_degree);
  if (!have_last || last_degree < 0) {
    MAXN = 0;
  } else if (last_degree < MAXN) {
    MAXN = last_degree;
  }
}

}  // namespace quendrill
