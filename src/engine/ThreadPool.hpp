// A fixed set of worker threads that share the items of a parallel loop. The calling thread
// works too, so one thread means no worker at all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendrill {

// The most threads a request may ask for (--threads, the Python module's threads=).
constexpr int max_threads = 1024;

// The number of threads a request for `threads` means: the request itself when positive,
// otherwise (0, "all cores") the number of cores this process may run on (its CPU
// affinity, which a batch system or mpirun may have narrowed), at least 1.
int thread_count(int threads);

// Starts a thread running fn. When the system refuses one (a limit on processes or
// threads, ulimit -u; no memory for its stack), throws std::system_error whose message
// names the thread: "cannot start <which>: Resource temporarily unavailable". Every
// thread of the program is started here, so that this is the one way such a failure is
// told; the caller stops and joins the threads it has started before passing it on.
std::thread start_thread(std::function<void()> fn, const std::string& which);

class ThreadPool {
 public:
  // threads: total number of threads including the caller; 0 means all cores. Throws
  // std::system_error (start_thread) when a thread cannot be started; none is left running.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }
  // Calls fn(item, thread_index) for item = 0..count-1, spread over the threads; returns
  // when all are done. thread_index lies in 0..size()-1. The first exception thrown by fn
  // is rethrown here after the loop.
  void parallel_for(std::size_t count, const std::function<void(std::size_t, int)>& fn);

 private:
  void worker_loop(int index);
  void stop_and_join();
  void run_items(int index);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t, int)>* fn_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  int busy_ = 0;
  unsigned long generation_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

// fn(item) for item = 0..count-1 on the threads of `pool`, or on the calling thread when
// there is none.
void for_each_item(ThreadPool* pool, std::size_t count, const std::function<void(std::size_t)>& fn);

}  // namespace quendrill
