#include "formats/NativePointReader.hpp"

namespace quendrill {

NativePointReader::NativePointReader(const std::string& path) : in_(path) {
  std::string header;
  if (in_.next(header)) header_ = trim_trailing_blanks(header);
}

bool NativePointReader::read(PointBatch& batch, std::size_t max_points) {
  std::size_t added = 0;
  int KLN = 0;
  int SN = 0;
  while (added < max_points && in_.next(line_)) {
    PICKRECORD(line_, KLN, REC_, SN);
    if (SN < 4) continue;
    batch.add(std::string(trim_trailing_blanks(line_)), std::string(), in_.line_number(),
              Geodetic{REC_[3], REC_[2], REC_[4]});
    ++added;
  }
  return added > 0;
}

}  // namespace quendrill
