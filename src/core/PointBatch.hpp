// Points streamed through an engine in batches: a reader yields batches of points in input
// order, an engine computes them, a writer writes them in the same order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Coordinates.hpp"

namespace quendrill {

// Points of one batch, in input order.
struct PointBatch {
  std::vector<std::string> record;  // the record as read, for the text output
  std::vector<std::string> name;    // the point's name, "" when the input names none
  std::vector<long> line_no;        // line number in the input
  std::vector<Geodetic> points;
  // The results: element k of point i at values[i * elements + k], in the order of the
  // engine's elements.
  std::vector<double> values;

  std::size_t size() const { return points.size(); }
  void clear() {
    record.clear();
    name.clear();
    line_no.clear();
    points.clear();
    values.clear();
  }
  void add(std::string record_text, std::string point_name, long line, const Geodetic& point) {
    record.push_back(std::move(record_text));
    name.push_back(std::move(point_name));
    line_no.push_back(line);
    points.push_back(point);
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
