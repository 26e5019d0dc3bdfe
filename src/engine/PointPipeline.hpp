// Streaming the points of a file through an engine: a reader yields batches of points in
// file order, the engine computes them, a writer writes them in the same order. Memory is
// bounded by a few batches, whatever the number of points.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreTypes.hpp"
#include "PointEngine.hpp"

namespace quendrill {

// Points of one batch, in input order.
struct PointBatch {
  std::vector<std::string> text;  // the record as read, for the text output
  std::vector<long> line_no;      // line number in the input
  std::vector<Triple> BLH;        // geodetic latitude, longitude (degrees), height (m)
  std::vector<GvmVector> GVM;     // the results

  std::size_t size() const { return BLH.size(); }
  void clear() {
    text.clear();
    line_no.clear();
    BLH.clear();
    GVM.clear();
  }
  void add(std::string record, long line, const Triple& blh) {
    text.push_back(std::move(record));
    line_no.push_back(line);
    BLH.push_back(blh);
  }
};

class PointReader {
 public:
  virtual ~PointReader() = default;
  // Appends up to `max_points` points to `batch`; false when the input is exhausted and
  // nothing was added.
  virtual bool read(PointBatch& batch, std::size_t max_points) = 0;
};

class PointWriter {
 public:
  virtual ~PointWriter() = default;
  // Writes the computed points of a batch; throws OutputError when writing fails.
  virtual void write(const PointBatch& batch) = 0;
};

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads, computes and writes every point. `progress` (optional) is called after each
// batch with the number of points done so far.
void run_point_pipeline(PointReader& reader, PointEngine& engine, PointWriter& writer,
                        std::size_t batch_size = 16384,
                        const std::function<void(std::size_t)>& progress = {});

}  // namespace quendrill
