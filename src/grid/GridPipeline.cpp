#include "grid/GridPipeline.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/LargeArrays.hpp"
#include "engine/ThreadPool.hpp"
#include "grid/RowSynthesis.hpp"

namespace quendrill {

namespace {

// Whether the rows of `grid` pair up about the equator: lat(j) = -lat(ny - 1 - j).
bool symmetric_about_equator(const GridGeometry& grid) {
  const int ny = grid.ny();
  for (int j = 0; j < ny / 2; ++j)
    if (grid.lat(j) != -grid.lat(ny - 1 - j)) return false;
  return ny % 2 == 0 || grid.lat(ny / 2) == 0;
}

// Rows r = first .. first + count - 1 counted from the north (grid row ny - 1 - r) and,
// when mirrored, their images south of the equator (grid row r), written after them.
struct Task {
  int first = 0, count = 0;
  bool mirrored = false;
};

}  // namespace

void compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                  std::span<GridSink* const> sinks, int threads,
                  const std::function<void(int)>& rows_done, GridShare share) {
  threads = thread_count(threads);
  const int nx = grid.nx();
  const int ny = grid.ny();
  // Task t makes `group` rows (r = 0 northernmost) in one build, and their mirrors when
  // the rows south of the equator are the images of those north of it.
  const int group = std::max(1, kernel.rows_per_build());
  bool mirror = kernel.builds_mirrors() && ny >= 2 && symmetric_about_equator(grid);
  for (const GridSink* sink : sinks) mirror = mirror && sink->any_row_order();
  std::vector<Task> task_list;
  const int northern = mirror ? ny / 2 : ny;
  for (int first = 0; first < northern; first += group)
    task_list.push_back({first, std::min(group, northern - first), mirror});
  if (mirror && ny % 2 == 1) task_list.push_back({ny / 2, 1, false});  // the equator
  // The share's tasks: a contiguous block of them.
  const auto all_tasks = static_cast<long>(task_list.size());
  const int parts = std::max(1, share.parts);
  task_list.erase(task_list.begin() + all_tasks * (share.part + 1) / parts, task_list.end());
  task_list.erase(task_list.begin(), task_list.begin() + all_tasks * share.part / parts);
  const int tasks = static_cast<int>(task_list.size());
  threads = std::min(threads, tasks);
  const RowSynthesis synthesis(grid, kernel.max_order());
  const SeriesMask series = kernel.series();

  // Task t fills slot t % slots once task t - slots is written: two tasks per thread.
  const int slots = std::min(tasks, 2 * threads);
  struct Slot {
    std::span<double> values;  // the task's rows of elements*nx values, in writing order
    bool ready = false;
  };
  const std::size_t row_size = kernel.elements().size() * static_cast<std::size_t>(nx);
  const int rows_per_task = mirror ? 2 * group : group;
  // Every value is written by a task before it is read: the storage is not cleared, and
  // asked for in huge pages, so that it costs few page faults when first written.
  const std::size_t slot_size = row_size * static_cast<std::size_t>(rows_per_task);
  const auto slot_storage =
      std::make_unique_for_overwrite<double[]>(slot_size * static_cast<std::size_t>(slots));
  advise_huge_pages(slot_storage.get(), slot_size * slots * sizeof(double));
  std::vector<Slot> slot(static_cast<std::size_t>(slots));
  for (std::size_t k = 0; k < slot.size(); ++k)
    slot[k].values = std::span(slot_storage.get() + k * slot_size, slot_size);
  // The grid row of the k-th row a task writes.
  const auto grid_row = [ny](const Task& task, int k) {
    return k < task.count ? ny - 1 - (task.first + k) : task.first + (k - task.count);
  };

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
      std::vector<FourierRow> rows(static_cast<std::size_t>(rows_per_task));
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
        const Task& task = task_list[static_cast<std::size_t>(t)];
        const int count = task.count;
        for (int k = 0; k < count; ++k) lat[k] = grid.lat(ny - 1 - (task.first + k));
        const auto north = std::span(rows).first(count);
        if (task.mirrored) {
          kernel.build_mirrored(std::span(lat).first(count), north,
                                std::span(rows).subspan(count, count));
        } else {
          kernel.build(std::span(lat).first(count), north);
        }
        Slot& s = slot[static_cast<std::size_t>(t % slots)];
        for (int k = 0; k < (task.mirrored ? 2 * count : count); ++k) {
          synthesis.evaluate(rows[k], *workspace, S, series);
          kernel.values(rows[k], S, nx, s.values.subspan(row_size * k, row_size));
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
    int rows_written = 0;
    for (int t = 0; t < tasks; ++t) {
      Slot& s = slot[static_cast<std::size_t>(t % slots)];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failed || s.ready; });
        if (failed) break;
      }
      const Task& task = task_list[static_cast<std::size_t>(t)];
      for (int k = 0; k < (task.mirrored ? 2 * task.count : task.count); ++k) {
        const std::span<const double> row(s.values.data() + row_size * k, row_size);
        for (GridSink* sink : sinks) sink->write_row(grid_row(task, k), row);
        if (rows_done) rows_done(++rows_written);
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
