#include "engine/PointPipeline.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "core/Errors.hpp"
#include "support/ChildProcess.hpp"

namespace quendrill {
namespace {

// Points 0..count-1 whose latitude is their number; the engine copies it into its one
// element.
class CountingReader final : public PointReader {
 public:
  explicit CountingReader(std::size_t count, std::size_t fail_at = ~std::size_t{0})
      : count_(count), fail_at_(fail_at) {}
  bool read(PointBatch& batch, std::size_t max_points) override {
    std::size_t added = 0;
    while (added < max_points && next_ < count_) {
      if (next_ == fail_at_) throw std::runtime_error("bad record");
      batch.add(std::string(1, 'p').append(std::to_string(next_)), std::string(),
                static_cast<long>(next_) + 2, Geodetic{static_cast<double>(next_), 0, 0});
      ++next_;
      ++added;
    }
    return added > 0;
  }

 private:
  std::size_t count_, fail_at_, next_ = 0;
};

class CopyEngine final : public PointEngine {
 public:
  std::span<const Element> elements() const override { return elements_; }
  void compute(std::span<const Geodetic> points, std::span<double> values) override {
    for (std::size_t i = 0; i < points.size(); ++i) values[i] = points[i].lat_deg;
  }

 private:
  Element elements_[1] = {Element::height_anomaly_ell};
};

class CollectingWriter final : public PointWriter {
 public:
  explicit CollectingWriter(std::size_t fail_after = ~std::size_t{0}) : fail_after_(fail_after) {}
  void write(const PointBatch& batch) override {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (values.size() == fail_after_) throw OutputError("disk full");
      values.push_back(batch.values[i]);
      EXPECT_EQ(batch.record[i], std::string(1, 'p').append(
                                     std::to_string(static_cast<long>(batch.points[i].lat_deg))));
    }
  }
  std::vector<double> values;

 private:
  std::size_t fail_after_;
};

TEST(PointPipeline, KeepsTheInputOrderForEveryBatchSize) {
  for (const std::size_t batch : {1, 3, 64, 5000}) {
    CountingReader reader(1000);
    CopyEngine engine;
    CollectingWriter writer;
    std::size_t reported = 0;
    run_point_pipeline(reader, engine, writer, batch, [&](std::size_t done) {
      EXPECT_GT(done, reported);
      reported = done;
    });
    ASSERT_EQ(writer.values.size(), 1000u) << "batch " << batch;
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(writer.values[i], static_cast<double>(i));
    EXPECT_EQ(reported, 1000u);
  }
}

TEST(PointPipeline, ReaderAndWriterFailuresReachTheCaller) {
  {
    CountingReader reader(1000, 555);
    CopyEngine engine;
    CollectingWriter writer;
    EXPECT_THROW(run_point_pipeline(reader, engine, writer, 10), std::runtime_error);
    EXPECT_LE(writer.values.size(), 555u);
  }
  {
    CountingReader reader(100000);
    CopyEngine engine;
    CollectingWriter writer(300);
    EXPECT_THROW(run_point_pipeline(reader, engine, writer, 16), OutputError);
    EXPECT_EQ(writer.values.size(), 300u);
  }
}

// Regression: the reading and writing threads that the system refused ended the program
// (std::terminate, exit status 134). Now the error reaches the caller, nothing is written
// and no thread is left running.
TEST(PointPipeline, AThreadTheSystemRefusesReachesTheCaller) {
  for (const int more : {0, 1}) {  // the reading thread refused, then the writing thread
    const int status = testing::run_in_child([more] {
      if (!testing::limit_new_threads(more)) return testing::child_cannot_limit;
      CountingReader reader(100000);
      CopyEngine engine;
      CollectingWriter writer;
      try {
        run_point_pipeline(reader, engine, writer, 16);
        return 1;
      } catch (const std::system_error& e) {
        if (std::string(e.what()).rfind("cannot start the thread that ", 0) != 0) return 2;
      }
      if (!writer.values.empty()) return 3;
      return testing::threads_of_this_process() == 1 ? 0 : 4;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == testing::child_cannot_limit) GTEST_SKIP() << "no thread limit";
    EXPECT_EQ(WEXITSTATUS(status), 0) << more << " threads allowed";
  }
}

TEST(PointPipeline, EmptyInputWritesNothing) {
  CountingReader reader(0);
  CopyEngine engine;
  CollectingWriter writer;
  run_point_pipeline(reader, engine, writer, 8);
  EXPECT_TRUE(writer.values.empty());
}

}  // namespace
}  // namespace quendrill
