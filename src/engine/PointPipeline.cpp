#include "engine/PointPipeline.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/ThreadPool.hpp"

namespace quendrill {

namespace {

// A queue of batches with a fixed capacity between two threads; close() ends it.
class BatchQueue {
 public:
  explicit BatchQueue(std::size_t capacity) : capacity_(capacity) {}
  // False when the queue was closed (the batch is not taken).
  bool push(std::unique_ptr<PointBatch>& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(batch));
    not_empty_.notify_one();
    return true;
  }
  // Adds a batch if there is room, without waiting; otherwise the batch is dropped.
  void offer(std::unique_ptr<PointBatch>& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_ && items_.size() < capacity_) items_.push_back(std::move(batch));
  }
  // The next batch if one is waiting, else nullptr, without waiting.
  std::unique_ptr<PointBatch> try_pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return nullptr;
    auto batch = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return batch;
  }
  // The next batch, or nullptr once the queue is closed and empty.
  std::unique_ptr<PointBatch> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return nullptr;
    auto batch = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return batch;
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable not_empty_, not_full_;
  std::deque<std::unique_ptr<PointBatch>> items_;
  bool closed_ = false;
};

}  // namespace

// Three stages run at once: a thread reads the next batch, the calling thread computes one
// (the engine spreads it over its own threads), a thread writes the previous one. Batches
// pass through queues of bounded length, so memory stays bounded and the output keeps the
// input's order.
void run_point_pipeline(PointReader& reader, PointEngine& engine, PointWriter& writer,
                        std::size_t batch_size, const std::function<void(std::size_t)>& progress) {
  BatchQueue to_compute(2), to_write(2);
  // Written batches go back to the reader: their buffers are reused instead of being
  // allocated (and their pages faulted in) again for every batch.
  BatchQueue spare(8);
  std::exception_ptr read_error, write_error;
  std::size_t written = 0;

  auto reading = [&] {
    try {
      while (true) {
        auto batch = spare.try_pop();
        if (batch) {
          batch->clear();
        } else {
          batch = std::make_unique<PointBatch>();
        }
        const bool more = reader.read(*batch, batch_size);
        if (batch->size() > 0 && !to_compute.push(batch)) break;
        if (!more) break;
      }
    } catch (...) {
      read_error = std::current_exception();
    }
    to_compute.close();
  };
  auto writing = [&] {
    try {
      while (auto batch = to_write.pop()) {
        writer.write(*batch);
        written += batch->size();
        if (progress) progress(written);
        spare.offer(batch);
      }
    } catch (...) {
      write_error = std::current_exception();
      to_write.close();
      to_compute.close();  // stop reading too
    }
  };
  std::thread read_thread, write_thread;
  try {
    read_thread = start_thread(reading, "the thread that reads the points");
    write_thread = start_thread(writing, "the thread that writes the results");
  } catch (...) {  // no threads to be had: stop the one started, pass the error on
    to_compute.close();
    to_write.close();
    if (read_thread.joinable()) read_thread.join();
    throw;
  }

  std::exception_ptr compute_error;
  try {
    while (auto batch = to_compute.pop()) {
      batch->values.resize(batch->size() * engine.elements().size());
      engine.compute(batch->points, batch->values);
      if (!to_write.push(batch)) break;  // the writer has failed
    }
  } catch (...) {
    compute_error = std::current_exception();
    to_compute.close();
  }
  to_write.close();
  write_thread.join();
  to_compute.close();
  read_thread.join();
  if (write_error) std::rethrow_exception(write_error);
  if (compute_error) std::rethrow_exception(compute_error);
  if (read_error) std::rethrow_exception(read_error);
}

}  // namespace quendrill
