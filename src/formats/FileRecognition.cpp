#include "formats/FileRecognition.hpp"

#include <cmath>
#include <string>

#include "formats/FreeFormatRecord.hpp"
#include "formats/LineReader.hpp"

namespace quendrill {

int model_header_faults(std::string_view line, RecordValues& REC) {
  // GM in units of 1e14 m^3/s^2 and the semi-major axis in metres. A value the header
  // does not hold counts as out of range.
  int LEN = 0;
  int SN = 0;
  PICKRECORD(line, LEN, REC, SN);
  int KND = 0;
  if (SN < 1 || REC[1] < 3.98 || REC[1] > 3.99) KND += 1;
  if (SN < 2 || REC[2] < 6378100.0 || REC[2] > 6378140.0) KND += 1;
  return KND;
}

int model_record_faults(std::string_view line, RecordValues& REC) {
  int LEN = 0;
  int SN = 0;
  PICKRECORD(line, LEN, REC, SN);
  if (SN == 0) return 0;
  // Only the values the record holds are tested.
  return SN < 2 || REC[1] < 0.5 || REC[2] < -0.5 || (SN >= 3 && beyond_normalized_bound(REC[3])) ||
                 (SN >= 4 && beyond_normalized_bound(REC[4]))
             ? 1
             : 0;
}

void ISMDCSFILE(const std::string& GMFL, int& KND) {
  KND = 0;
  LineReader in(GMFL);
  std::string line;
  if (!in.is_open() || !in.next(line)) {  // missing, unreadable or empty
    KND = 1;
    return;
  }
  RecordValues REC{};
  KND = model_header_faults(line, REC);
  if (KND > 0) return;
  // Sample the first 1000 lines after the header, empty lines included in the count.
  for (int k = 0; k < 1000 && in.next(line); ++k) {
    if (model_record_faults(line, REC) > 0) {
      KND = 1;
      return;
    }
  }
  if (in.error()) KND = 1;
}

bool ConsoleLines::next(std::string_view& line) {
  if (rest_.empty()) return false;
  const std::size_t nl = rest_.find('\n');
  line = rest_.substr(0, nl);
  rest_ = nl == std::string_view::npos ? std::string_view() : rest_.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > record_len) line = line.substr(0, record_len);
  ++number_;
  return true;
}

int model_file_faults(std::string_view text) {
  ConsoleLines lines(text);
  std::string_view line;
  if (!lines.next(line)) return 1;  // empty
  RecordValues REC{};
  const int KND = model_header_faults(line, REC);
  if (KND > 0) return KND;
  for (int k = 0; k < 1000 && lines.next(line); ++k) {
    if (model_record_faults(line, REC) > 0) return 1;
  }
  return 0;
}

bool point_record_recognised(const RecordValues& REC, int SN) {
  // Single-precision values nearest to -180.1, 360.1, -90.1 and 90.1.
  constexpr double lon_min = -180.100006103515625;
  constexpr double lon_max = 360.100006103515625;
  constexpr double lat_min = -90.09999847412109375;
  constexpr double lat_max = 90.09999847412109375;
  return !(SN < 3 || REC[2] < lon_min || REC[2] > lon_max || REC[3] < lat_min || REC[3] > lat_max);
}

void ISPNTFILE(const std::string& INFL, int KHEAD, int& KND) {
  KND = 0;
  LineReader in(INFL);
  if (!in.is_open()) {
    KND = 1;
    return;
  }
  std::string line;
  for (int h = 0; h < KHEAD; ++h) {
    if (!in.next(line)) {  // fewer lines than the header needs
      KND = 1;
      return;
    }
  }
  RecordValues REC{};
  int LEN = 0;
  int SN = 0;
  int k = 0;
  while (in.next(line)) {
    PICKRECORD(line, LEN, REC, SN);
    if (SN == 0) continue;  // lines without values are not counted
    if (!point_record_recognised(REC, SN)) {
      KND += 1;
      return;
    }
    if (++k > 1000) return;
  }
  if (in.error()) KND = 1;
}

}  // namespace quendrill
