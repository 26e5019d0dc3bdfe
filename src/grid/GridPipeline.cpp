#include "grid/GridPipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/ThreadPool.hpp"
#include "grid/RowSynthesis.hpp"

namespace quendrill {

void compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                  std::span<GridSink* const> sinks, int threads,
                  const std::function<void(int)>& rows_done) {
  threads = thread_count(threads);
  const int nx = grid.nx();
  const int ny = grid.ny();
  // Task t makes the rows r = t*group .. (r = 0 northernmost) in one build.
  const int group = std::max(1, kernel.rows_per_build());
  const int tasks = (ny + group - 1) / group;
  threads = std::min(threads, tasks);
  const RowSynthesis synthesis(grid, kernel.max_order());

  // Task t fills slot t % slots once task t - slots is written: two tasks per thread.
  const int slots = std::min(tasks, 2 * threads);
  struct Slot {
    std::vector<double> values;  // group rows of elements*nx values
    bool ready = false;
  };
  const std::size_t row_size = kernel.elements().size() * static_cast<std::size_t>(nx);
  std::vector<Slot> slot(static_cast<std::size_t>(slots));
  for (Slot& s : slot) s.values.resize(row_size * group);

  std::mutex mutex;
  std::condition_variable changed;
  int next_task = 0;
  int written = 0;
  bool failed = false;
  std::exception_ptr error;
  auto fail = [&](std::exception_ptr e) {
    {
      std::lock_guard lock(mutex);
      if (!error) error = e;
      failed = true;
    }
    changed.notify_all();
  };

  auto worker = [&] {
    try {
      std::vector<FourierRow> rows(static_cast<std::size_t>(group));
      std::vector<double> lat(static_cast<std::size_t>(group));
      auto workspace = synthesis.make_workspace();
      std::vector<double> S(static_cast<std::size_t>(series_count) * nx);
      while (true) {
        int t = 0;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock,
                       [&] { return failed || next_task >= tasks || next_task < written + slots; });
          if (failed || next_task >= tasks) return;
          t = next_task++;
        }
        const int first = t * group;
        const int count = std::min(group, ny - first);
        for (int k = 0; k < count; ++k) lat[k] = grid.lat(ny - 1 - (first + k));
        kernel.build(std::span(lat).first(count), std::span(rows).first(count));
        Slot& s = slot[static_cast<std::size_t>(t % slots)];
        for (int k = 0; k < count; ++k) {
          synthesis.evaluate(rows[k], *workspace, S);
          kernel.values(rows[k], S, nx, std::span(s.values).subspan(row_size * k, row_size));
        }
        {
          std::lock_guard lock(mutex);
          s.ready = true;
        }
        changed.notify_all();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  };

  std::vector<std::thread> pool;
  try {
    // A thread that cannot be started fails the computation like a row that cannot be
    // written: the workers started stop at their next task and are joined below.
    pool.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
      pool.push_back(start_thread(
          worker, "row thread " + std::to_string(t + 1) + " of " + std::to_string(threads)));
    }
    for (int t = 0; t < tasks; ++t) {
      Slot& s = slot[static_cast<std::size_t>(t % slots)];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failed || s.ready; });
        if (failed) break;
      }
      const int first = t * group;
      const int count = std::min(group, ny - first);
      for (int k = 0; k < count; ++k) {
        const std::span<const double> row(s.values.data() + row_size * k, row_size);
        for (GridSink* sink : sinks) sink->write_row(ny - 1 - (first + k), row);
        if (rows_done) rows_done(first + k + 1);
      }
      {
        std::lock_guard lock(mutex);
        s.ready = false;
        ++written;
      }
      changed.notify_all();
    }
  } catch (...) {
    fail(std::current_exception());
  }
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
  for (GridSink* sink : sinks) sink->finish();
}

}  // namespace quendrill
