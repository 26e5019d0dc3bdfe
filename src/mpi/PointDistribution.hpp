// The points of compute shared by the processes of a communicator. The leader (process 0)
// reads and writes as in one process; its engine is a PointsShared, which splits every
// batch into one contiguous share per process, sends the shares out, computes its own and
// collects the values of the others into the batch, so that the results stay in input
// order and memory holds a few batches, as in one process. The other processes serve
// shares (serve_shares) until the leader has no more.
//
// The exact engine reuses the Legendre functions of its last evaluation for points within
// 3e-5 degrees of latitude (LegendreReuse), so a point's value can depend on the points
// before it. For such a stateful engine each share is preceded by the point of the last
// evaluation before it (found by the leader with the same rule), and by a point a degree
// away that forces that evaluation: every process then starts its share in the state one
// process would be in, and the results are the same bit for bit.
#pragma once

#include <mpi.h>

#include <functional>
#include <memory>

#include "core/Ellipsoid.hpp"
#include "engine/PointEngine.hpp"

namespace quendrill {

class PointsShared final : public PointEngine {
 public:
  // `before_compute` (optional) is called before each share this process computes.
  PointsShared(MPI_Comm comm, std::unique_ptr<PointEngine> engine, const Ellipsoid& ellipsoid,
               bool stateful, std::function<void()> before_compute = {});
  // Tells the other processes that no more shares come (unless an exception is on its
  // way: the job is then ended).
  ~PointsShared() override;
  PointsShared(const PointsShared&) = delete;
  PointsShared& operator=(const PointsShared&) = delete;

  std::span<const Element> elements() const override { return engine_->elements(); }
  void compute(std::span<const Geodetic> points, std::span<double> values) override;

 private:
  MPI_Comm comm_;
  int size_ = 1;
  std::unique_ptr<PointEngine> engine_;
  Ellipsoid ellipsoid_;
  bool stateful_;
  std::function<void()> before_compute_;
  LegendreReuse reuse_;          // the rule, followed over every point in input order
  bool evaluated_ = false;       // whether any point has been evaluated yet
  Geodetic last_evaluated_;      // the point of the last evaluation
  std::vector<Geodetic> share_;  // a share with the points before it
  std::vector<double> values_;
};

// Computes the shares the leader (process 0 of `comm`) sends, with `engine`, until it tells
// that no more come.
void serve_shares(MPI_Comm comm, PointEngine& engine, const std::function<void()>& before_compute);

}  // namespace quendrill
