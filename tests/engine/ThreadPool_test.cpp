#include "engine/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/ChildProcess.hpp"

namespace quendrill {
namespace {

// Exit statuses of the child in the tests under a thread limit.
enum ChildOutcome { threw_as_told = 0, did_not_throw = 1, wrong_message = 2, threads_left = 3 };

TEST(ThreadPool, EveryItemRunsOnceOnAThreadOfThePool) {
  for (const int threads : {1, 2, 5}) {
    ThreadPool pool(threads);
    ASSERT_EQ(pool.size(), threads);
    std::vector<std::atomic<int>> runs(1000);
    std::atomic<bool> index_in_range{true};
    pool.parallel_for(runs.size(), [&](std::size_t item, int thread) {
      ++runs[item];
      if (thread < 0 || thread >= threads) index_in_range = false;
    });
    for (const auto& r : runs) ASSERT_EQ(r.load(), 1) << threads << " threads";
    EXPECT_TRUE(index_in_range);
  }
}

TEST(ThreadPool, TheFirstErrorOfAnItemReachesTheCaller) {
  ThreadPool pool(3);
  EXPECT_THROW(pool.parallel_for(100,
                                 [](std::size_t item, int) {
                                   if (item == 42) throw std::runtime_error("item 42");
                                 }),
               std::runtime_error);
  // The pool stays usable.
  std::atomic<int> runs{0};
  pool.parallel_for(10, [&](std::size_t, int) { ++runs; });
  EXPECT_EQ(runs.load(), 10);
}

// Regression: a thread the system refused (ulimit -u) ended the program with an uncaught
// std::system_error. The pool now names the thread, and the threads it had started are
// joined before the error leaves the constructor.
TEST(ThreadPool, AThreadTheSystemRefusesIsAnErrorNamingIt) {
  const int status = testing::run_in_child([] {
    if (!testing::limit_new_threads(2)) return testing::child_cannot_limit;
    try {
      ThreadPool pool(8);
      return static_cast<int>(did_not_throw);
    } catch (const std::system_error& e) {
      const std::string what = e.what();
      if (what.rfind("cannot start thread ", 0) != 0 || what.find(" of 8: ") == std::string::npos)
        return static_cast<int>(wrong_message);
    }
    return static_cast<int>(testing::threads_of_this_process() == 1 ? threw_as_told : threads_left);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == testing::child_cannot_limit) GTEST_SKIP() << "no thread limit here";
  EXPECT_EQ(WEXITSTATUS(status), threw_as_told);
}

TEST(StartThread, NamesTheThreadTheSystemRefused) {
  const int status = testing::run_in_child([] {
    if (!testing::limit_new_threads(0)) return testing::child_cannot_limit;
    try {
      start_thread([] {}, "the reading thread").join();
      return static_cast<int>(did_not_throw);
    } catch (const std::system_error& e) {
      const std::string what = e.what();
      return static_cast<int>(
          what.rfind("cannot start the reading thread: ", 0) == 0 ? threw_as_told : wrong_message);
    }
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == testing::child_cannot_limit) GTEST_SKIP() << "no thread limit here";
  EXPECT_EQ(WEXITSTATUS(status), threw_as_told);
}

}  // namespace
}  // namespace quendrill
