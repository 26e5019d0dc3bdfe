// Streaming the points of a file through an engine: a reader yields batches of points in
// file order, the engine computes them, a writer writes them in the same order. Memory is
// bounded by a few batches, whatever the number of points.
#pragma once

#include <cstddef>
#include <functional>

#include "core/PointBatch.hpp"
#include "engine/PointEngine.hpp"

namespace quendrill {

// Reads, computes and writes every point. `progress` (optional) is called after each
// batch with the number of points done so far.
void run_point_pipeline(PointReader& reader, PointEngine& engine, PointWriter& writer,
                        std::size_t batch_size = 16384,
                        const std::function<void(std::size_t)>& progress = {});

}  // namespace quendrill
