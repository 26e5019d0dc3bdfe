// Destinations of a grid computed row by row: grid files and maps. Rows arrive from north
// to south, each once, with all nine elements; a destination keeps what it needs and
// nothing more than a row unless it says so.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Errors.hpp"
#include "core/Triangle.hpp"
#include "grid/GridElements.hpp"
#include "grid/GridGeometry.hpp"

namespace quendrill {

// What a grid file records about its making.
struct GridMetadata {
  std::string model;    // model file name
  int max_degree = 0;   // highest degree summed
  GrsVector GRS{};      // the normal ellipsoid
  double height = 0;    // ellipsoidal height of every node (m)
  std::string history;  // the command line
};

class GridSink {
 public:
  virtual ~GridSink() = default;
  // Row j (0 = southernmost): the element with GVM index e at values[(e-1)*nx + i].
  // Throws OutputError when writing fails.
  virtual void write_row(int j, std::span<const double> values) = 0;
  // Completes the output once every row is written; throws OutputError. A destination
  // that is not finished leaves no file behind and keeps an earlier file of its name.
  virtual void finish() = 0;
};

}  // namespace quendrill
