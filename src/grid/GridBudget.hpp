// What a grid would cost, worked out from the request before anything is allocated, and
// the refusal of a grid that cannot be made on this machine: one whose computation would
// need more memory than the machine has, or whose file would not fit where it goes.
//   grid -Rg -I0.00004: "grid of 4.1e13 nodes (9000001 x 4500001, 2.92 PB of values)
//   refused: computing it with 2 threads needs 35.1 GB of memory, more than the 25.3 GB of
//   this machine, and g.nc would take 2.92 PB where 82.5 GB are free"
#pragma once

#include <string>

#include "engine/FourierRow.hpp"
#include "grid/GridGeometry.hpp"

namespace quendrill {

// The parts of a grid request that its cost depends on.
struct GridRequest {
  int row_elements = 9;   // elements computed per node (the file's and the map's)
  int file_elements = 9;  // elements written to the grid file
  enum class File { none, netcdf, xyz } file = File::none;
  bool float32 = false;  // netCDF values of 4 bytes instead of 8
  bool deflate = false;  // compressed netCDF: its size is not known beforehand
  int max_degree = 0;    // of the model summed; 0 when not yet known (a lower bound)
  int threads = 1;       // threads computing rows (thread_count() of the request)
  int rows_per_build = rows_per_pass;
  bool values_in_memory = false;  // every value is kept (the arrays of the Python module)
};

struct GridCost {
  double nodes = 0;
  double value_bytes = 0;   // the values of the file's elements, 8 bytes each
  double file_bytes = 0;    // the grid file at least (0 without one, or when compressed)
  double memory_bytes = 0;  // held at once while the rows are computed and written (with
                            // the values when they are kept)
  int threads = 1;          // the threads that compute rows (no more than the tasks)
};

// The cost of `request` on `grid`, from the sizes of the rows in flight, the workspaces of
// the threads, the tables of the row synthesis and the writers' buffers.
GridCost grid_cost(const GridGeometry& grid, const GridRequest& request);

// What this machine offers a grid.
struct GridBudget {
  double memory_bytes = 0;  // physical memory, or the process's memory limit when lower
  double disk_bytes = 0;    // free space where the grid file goes (infinity when unknown)
};

// Physical memory (sysconf), lowered to the limit of the process's control group (v2
// memory.max or v1 memory.limit_in_bytes) when there is one.
double physical_memory_bytes();
// Space a user may still write in the folder of `output`; infinity for "-", "", a device
// or a FIFO (/dev/null, a pipe: written in place, they take no room in a folder) or a
// folder that cannot be asked.
double free_disk_bytes(const std::string& output);

// Throws UsageError when the grid exceeds the budget, saying what was asked and what it
// would cost. `output` names the grid file in the message.
void check_grid_cost(const GridGeometry& grid, const GridCost& cost, const GridBudget& budget,
                     const std::string& output);

// A size in bytes for people: "330 TB", "7.74 GB", "512 B" (powers of 1000).
std::string format_bytes(double bytes);

}  // namespace quendrill
