#include "formats/NativePointReader.hpp"

#include <cstdio>

#include "formats/FileRecognition.hpp"
#include "formats/TextFields.hpp"

namespace quendrill {

namespace {

std::string value_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The first of the coordinates (values 2 to 4) of `line` that is not a number, which the
// record reader reads as -1: "latitude 'north' is not a number (read as -1)", or "".
std::string coordinate_not_a_number(std::string_view line, int SN) {
  if (line.size() > record_len) line = line.substr(0, record_len);
  static constexpr const char* names[] = {"", "longitude", "latitude", "height"};
  const char* p = line.data();
  const char* end = p + line.size();
  double value = 0;
  std::string_view field;
  for (int k = 0; k < 4 && k < SN; ++k) {
    if (next_number_field(p, end, value, field) < 0 && k >= 1) {
      return std::string(names[k]) + " '" + shown(field) + "' is not a number (read as -1)";
    }
  }
  return {};
}

}  // namespace

NativePointReader::NativePointReader(const std::string& path) : in_(path) {
  std::string header;
  if (in_.next(header)) header_ = trim_trailing_blanks(header);
}

void NativePointReader::check_late_record(int SN) {
  if (++records_ <= recognised_records) return;
  std::string reason;
  RecordValues longitude_zero = REC_;
  longitude_zero[2] = 0;
  if (point_record_recognised(REC_, SN)) {
    // Within the bounds, but perhaps only as the -1 of a coordinate that is not a number.
    reason = coordinate_not_a_number(line_, SN);
    if (reason.empty()) return;
  } else if (SN < 3) {
    reason = "fewer than 3 values";
  } else if (!point_record_recognised(longitude_zero, SN)) {
    reason = "latitude " + value_text(REC_[3]) + " beyond -90.1 ... 90.1";
  } else {
    reason = "longitude " + value_text(REC_[2]) + " beyond -180.1 ... 360.1";
  }
  reason += SN >= 4 ? ": computed as the console program computes it; not a valid result"
                    : ": passed over";
  ++unrecognised_count_;
  if (first_unrecognised_.size() < 10) first_unrecognised_.push_back({in_.line_number(), reason});
}

bool NativePointReader::read(PointBatch& batch, std::size_t max_points) {
  std::size_t added = 0;
  int KLN = 0;
  int SN = 0;
  while (added < max_points && in_.next(line_)) {
    PICKRECORD(line_, KLN, REC_, SN);
    if (SN == 0) continue;
    check_late_record(SN);
    if (SN < 4) continue;
    batch.add(std::string(trim_trailing_blanks(line_)), std::string(), in_.line_number(),
              Geodetic{REC_[3], REC_[2], REC_[4]});
    ++added;
  }
  return added > 0;
}

}  // namespace quendrill
