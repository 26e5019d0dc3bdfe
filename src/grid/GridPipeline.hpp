// The rows of a grid computed in parallel and handed to the destinations in order, north
// to south, as they are done: memory holds a few rows per thread, never the whole grid.
// A row costs one pass over the model (the lumped coefficients of its parallel) and then
// O(N) per node or less (RowSynthesis).
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"
#include "engine/FourierRow.hpp"
#include "grid/GridGeometry.hpp"
#include "grid/GridSink.hpp"

namespace quendrill {

// How the rows of a model are made: the lumped coefficients of a parallel and the elements
// from the values of the series. Both are called from several threads at once.
class RowKernel {
 public:
  virtual ~RowKernel() = default;
  // Highest order of the rows' series.
  virtual int max_order() const = 0;
  // How many rows build() makes best in one call (rows that share a pass over the model).
  virtual int rows_per_build() const { return 1; }
  // rows[k]: the series of the parallel at geodetic latitude B_deg[k] (the height is the
  // kernel's), for at most rows_per_build() rows.
  virtual void build(std::span<const double> B_deg, std::span<FourierRow> rows) const = 0;
  // Whether build_mirrored() makes the rows at -B_deg cheaper than build() would.
  virtual bool builds_mirrors() const { return false; }
  // rows[k] as build() makes them and mirrors[k] for -B_deg[k], the same bits as build()
  // gives each.
  virtual void build_mirrored(std::span<const double> B_deg, std::span<FourierRow> rows,
                              std::span<FourierRow> mirrors) const {
    build(B_deg, rows);
    std::vector<double> south(B_deg.size());
    for (std::size_t k = 0; k < south.size(); ++k) south[k] = -B_deg[k];
    build(south, mirrors);
  }
  // The series values() reads (RowSynthesis evaluates these alone).
  virtual SeriesMask series() const { return ~SeriesMask{0}; }
  // The elements the kernel computes, in the order of a row's values.
  virtual std::span<const Element> elements() const = 0;
  // The elements at the nx nodes of the row from the series values S[j*nx + i]: element k
  // of elements() at node i into values[k*nx + i].
  virtual void values(const FourierRow& row, std::span<const double> S, int nx,
                      std::span<double> values) const = 0;
};

// A share of a grid's rows, for processes that compute one grid together (quendrill-mpi).
// The rows are made by tasks of one build each (rows_per_build() rows, with their mirrors
// when they are built together); share `part` of `parts` is the part-th of `parts`
// contiguous blocks of the tasks, whose sizes differ by one task at most. Every row
// belongs to exactly one share.
struct GridShare {
  int part = 0;
  int parts = 1;
};

// Computes the rows of `grid` in `share` (default: every row) with `threads` threads (0:
// all cores) and writes each to every sink, rows north to south, then finishes the sinks. When the
// grid is symmetric about the equator, the kernel builds mirrors and every sink takes rows in any
// order, the rows at -phi are made with those at phi (RowKernel::build_mirrored) and written after
// them: a block of northern rows, then their images, and so on towards the equator. `rows_done`
// (optional) is called from this thread after each row is written. Exceptions of the kernel or of a
// sink (OutputError) end the computation and reach the caller; no sink is finished then.
void compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                  std::span<GridSink* const> sinks, int threads,
                  const std::function<void(int)>& rows_done = {}, GridShare share = {});

}  // namespace quendrill
