#include "formats/NativePointReader.hpp"

#include <cstdio>

#include "formats/FileRecognition.hpp"

namespace quendrill {

namespace {

std::string value_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

NativePointReader::NativePointReader(const std::string& path) : in_(path) {
  std::string header;
  if (in_.next(header)) header_ = trim_trailing_blanks(header);
}

void NativePointReader::check_late_record(int SN) {
  if (++records_ <= recognised_records || point_record_recognised(REC_, SN)) return;
  std::string reason;
  RecordValues longitude_zero = REC_;
  longitude_zero[2] = 0;
  if (SN < 3) {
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
