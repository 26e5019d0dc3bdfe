// Destinations of a grid computed row by row: grid files and maps. Rows arrive from north
// to south (in any order where the destination allows it), each once, with the elements of
// the row layout; a destination keeps what it needs and nothing more than a row unless it
// says so.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Elements.hpp"
#include "core/Ellipsoid.hpp"
#include "core/Errors.hpp"
#include "grid/GridGeometry.hpp"

namespace quendrill {

// What a grid file records about its making.
struct GridMetadata {
  std::string model;        // model file name
  std::string model_name;   // the model's own name (ICGEM modelname); "" when it has none
  std::string tide_system;  // tide system of the values and where it comes from; "" unknown
  std::string epoch;        // date the time-variable terms were evaluated at; "" none
  int max_degree = 0;       // highest degree summed
  Ellipsoid ellipsoid;      // the normal ellipsoid, which is also the grid's ellipsoid
  double height = 0;        // ellipsoidal height of every node (m)
  std::string history;      // the command line
  // The rest of the reference system of the values (degrees, ellipsoid, zero-degree
  // term, topography): attribute name and text.
  std::vector<std::pair<std::string, std::string>> reference;
};

// The values of a row: element k of `elements` at values[k * nx + i] for the nx nodes.
struct RowLayout {
  std::vector<Element> elements;
  int nx = 0;
  // The nx values of element e (one of `elements`) in the row's values.
  std::span<const double> of(Element e, std::span<const double> values) const;
};

class GridSink {
 public:
  virtual ~GridSink() = default;
  // Row j (0 = southernmost), its values in the layout the destination was made with.
  // Throws OutputError when writing fails.
  virtual void write_row(int j, std::span<const double> values) = 0;
  // Whether the destination takes the rows in any order (each still once); otherwise they
  // arrive north to south.
  virtual bool any_row_order() const { return false; }
  // Completes the output once every row is written; throws OutputError. A destination
  // that is not finished leaves no file behind and keeps an earlier file of its name.
  virtual void finish() = 0;
};

}  // namespace quendrill
