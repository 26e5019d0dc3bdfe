#include "engine/ThreadPool.hpp"

#include <sched.h>

#include <system_error>

namespace quendrill {

int thread_count(int threads) {
  if (threads > 0) return threads;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::thread start_thread(std::function<void()> fn, const std::string& which) {
  try {
    return std::thread(std::move(fn));
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "cannot start " + which);
  }
}

ThreadPool::ThreadPool(int threads) {
  threads = thread_count(threads);
  workers_.reserve(static_cast<std::size_t>(threads - 1));
  try {
    for (int i = 1; i < threads; ++i) {
      // Thread 1 is the caller's.
      workers_.push_back(
          start_thread([this, i] { worker_loop(i); },
                       "thread " + std::to_string(i + 1) + " of " + std::to_string(threads)));
    }
  } catch (...) {  // no more threads to be had: stop those started, pass the error on
    stop_and_join();
    throw;
  }
}

void ThreadPool::stop_and_join() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& w : workers_) w.join();
  workers_.clear();
}

ThreadPool::~ThreadPool() { stop_and_join(); }

void ThreadPool::run_items(int index) {
  for (std::size_t item = next_++; item < count_; item = next_++) {
    try {
      (*fn_)(item, index);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      next_ = count_;  // stop handing out items
    }
  }
}

void ThreadPool::worker_loop(int index) {
  unsigned long seen = 0;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    run_items(index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_all();
    }
  }
}

void ThreadPool::parallel_for(std::size_t count, const std::function<void(std::size_t, int)>& fn) {
  if (count == 0) return;
  if (workers_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) fn(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = &fn;
    count_ = count;
    next_ = 0;
    busy_ = static_cast<int>(workers_.size());
    error_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  run_items(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  fn_ = nullptr;
  if (error_) std::rethrow_exception(error_);
}

void for_each_item(ThreadPool* pool, std::size_t count,
                   const std::function<void(std::size_t)>& fn) {
  if (pool == nullptr) {
    for (std::size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  pool->parallel_for(count, [&](std::size_t i, int) { fn(i); });
}

}  // namespace quendrill
