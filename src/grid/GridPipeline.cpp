#include "grid/GridPipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "grid/RowSynthesis.hpp"

namespace quendrill {

void compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                  std::span<GridSink* const> sinks, int threads,
                  const std::function<void(int)>& rows_done) {
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int nx = grid.nx();
  const int ny = grid.ny();
  threads = std::min(threads, ny);
  const RowSynthesis synthesis(grid, kernel.max_order());

  // Row r (r = 0 northernmost) goes to slot r % slots once row r - slots is written.
  const int slots = 2 * threads;
  struct Slot {
    std::vector<double> values;
    bool ready = false;
  };
  std::vector<Slot> slot(static_cast<std::size_t>(slots));
  for (Slot& s : slot) s.values.resize(static_cast<std::size_t>(9) * nx);

  std::mutex mutex;
  std::condition_variable changed;
  int next_row = 0;
  int written = 0;
  bool failed = false;
  std::exception_ptr error;

  auto worker = [&] {
    try {
      FourierRow row;
      auto workspace = synthesis.make_workspace();
      std::vector<double> S(static_cast<std::size_t>(row_series) * nx);
      while (true) {
        int r = 0;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock,
                       [&] { return failed || next_row >= ny || next_row < written + slots; });
          if (failed || next_row >= ny) return;
          r = next_row++;
        }
        const int j = ny - 1 - r;
        kernel.build(grid.lat(j), row);
        synthesis.evaluate(row, *workspace, S);
        Slot& s = slot[static_cast<std::size_t>(r % slots)];
        kernel.elements(row, S, nx, s.values);
        {
          std::lock_guard lock(mutex);
          s.ready = true;
        }
        changed.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);

  try {
    for (int r = 0; r < ny; ++r) {
      Slot& s = slot[static_cast<std::size_t>(r % slots)];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failed || s.ready; });
        if (failed) break;
      }
      for (GridSink* sink : sinks) sink->write_row(ny - 1 - r, s.values);
      {
        std::lock_guard lock(mutex);
        s.ready = false;
        ++written;
      }
      changed.notify_all();
      if (rows_done) rows_done(r + 1);
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
    changed.notify_all();
  }
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
  for (GridSink* sink : sinks) sink->finish();
}

}  // namespace quendrill
