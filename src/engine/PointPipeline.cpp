#include "PointPipeline.hpp"

namespace quendrill {

void run_point_pipeline(PointReader& reader, PointEngine& engine, PointWriter& writer,
                        std::size_t batch_size, const std::function<void(std::size_t)>& progress) {
  PointBatch batch;
  std::size_t done = 0;
  while (true) {
    batch.clear();
    if (!reader.read(batch, batch_size) && batch.size() == 0) break;
    batch.GVM.resize(batch.size());
    engine.compute(batch.BLH, batch.GVM);
    writer.write(batch);
    done += batch.size();
    if (progress) progress(done);
  }
}

}  // namespace quendrill
