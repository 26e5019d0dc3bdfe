// Points streamed through an engine in batches: a reader yields batches of points in input
// order, an engine computes them, a writer writes them in the same order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/ConsoleVectors.hpp"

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

}  // namespace quendrill
