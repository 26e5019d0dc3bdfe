#include "cli/CommandRuntime.hpp"

#include <iostream>

namespace quendrill {

void CommandRuntime::report_failure(const std::string& message, const std::string& usage,
                                    int status) {
  (void)status;
  std::cerr << "quendrill: " << message << '\n';
  if (!usage.empty()) std::cerr << usage << '\n';
}

void CommandRuntime::check_grid_outputs(const std::string& format, bool map, bool deflate) const {
  (void)format;
  (void)map;
  (void)deflate;
}

void CommandRuntime::compute_grid(const GridGeometry& grid, const RowKernel& kernel,
                                  std::span<GridSink* const> sinks, int threads,
                                  const std::function<void(int)>& rows_done) {
  quendrill::compute_grid(grid, kernel, sinks, threads, rows_done);
}

std::unique_ptr<PointEngine> CommandRuntime::share_points(std::unique_ptr<PointEngine> engine,
                                                          const ReducedModel& model,
                                                          bool stateful) {
  (void)model;
  (void)stateful;
  return engine;
}

namespace {
CommandRuntime*& installed() {
  static CommandRuntime* runtime = nullptr;
  return runtime;
}
}  // namespace

CommandRuntime& command_runtime() {
  static CommandRuntime one_process;
  return installed() != nullptr ? *installed() : one_process;
}

void set_command_runtime(CommandRuntime* runtime) { installed() = runtime; }

}  // namespace quendrill
