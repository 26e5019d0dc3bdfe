#include "engine/StableLegendre.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "core/LargeArrays.hpp"
#include "engine/ThreadPool.hpp"

namespace quendrill {

ColumnTables::ColumnTables(int N, ThreadPool* pool) : N_(N) {
  grow_zeroed(ab_, 2 * column_start(N + 1));
  s_.assign(static_cast<std::size_t>(N) + 2, 1.0);
  if (N >= 1) s_[1] = std::sqrt(3.0);
  for (int m = 2; m <= N; ++m) s_[m] = std::sqrt(static_cast<double>(2 * m + 1) / (2.0 * m));
  // Blocks of orders on the threads: each column is written by one of them.
  constexpr int orders_per_item = 32;
  for_each_item(pool, static_cast<std::size_t>(N / orders_per_item + 1), [&](std::size_t item) {
    const int first = static_cast<int>(item) * orders_per_item;
    for (int m = first; m <= std::min(N, first + orders_per_item - 1); ++m) {
      double* ab = ab_.data() + 2 * column_start(m);
      for (int n = m + 1; n <= N; ++n) {
        // Every product below is an integer below 2^53, exact in double precision.
        const double nm = static_cast<double>(n - m) * static_cast<double>(n + m);
        const double alpha2 =
            (static_cast<double>(2 * n - 1) * static_cast<double>(2 * n + 1)) / nm;
        const double beta2 = ((static_cast<double>(2 * n + 1) * static_cast<double>(n + m - 1)) *
                              static_cast<double>(n - m - 1)) /
                             (static_cast<double>(2 * n - 3) * nm);
        ab[2 * (n - m)] = std::sqrt(alpha2);
        ab[2 * (n - m) + 1] = n - m >= 2 ? std::sqrt(beta2) : 0.0;
      }
    }
  });
}

std::shared_ptr<const ColumnTables> ColumnTables::of_degree(int N, ThreadPool* pool) {
  static std::mutex mutex;
  static std::map<int, std::weak_ptr<const ColumnTables>> cache;
  const std::lock_guard lock(mutex);
  std::weak_ptr<const ColumnTables>& slot = cache[N];
  std::shared_ptr<const ColumnTables> tables = slot.lock();
  if (!tables) {
    tables = std::make_shared<const ColumnTables>(N, pool);
    slot = tables;
  }
  return tables;
}

}  // namespace quendrill
