#include "mpi/PointDistribution.hpp"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/Coordinates.hpp"

namespace quendrill {

namespace {

// Messages from the leader: a header (points, points before the share; -1 points: no more),
// then the points; the values come back.
constexpr int tag_header = 1;
constexpr int tag_points = 2;
constexpr int tag_values = 3;
constexpr int tag_failure = 4;  // instead of the values: why they could not be computed

static_assert(std::is_trivially_copyable_v<Geodetic>);

void send_points(MPI_Comm comm, int to, std::span<const Geodetic> points, long before) {
  const long header[2] = {static_cast<long>(points.size()), before};
  MPI_Send(header, 2, MPI_LONG, to, tag_header, comm);
  MPI_Send(points.data(), static_cast<int>(points.size_bytes()), MPI_BYTE, to, tag_points, comm);
}

// A point whose geocentric latitude lies about a degree away from `p`'s.
Geodetic a_degree_away(const Geodetic& p) {
  Geodetic q = p;
  q.lat_deg = p.lat_deg > 0 ? p.lat_deg - 1 : p.lat_deg + 1;
  return q;
}

}  // namespace

PointsShared::PointsShared(MPI_Comm comm, std::unique_ptr<PointEngine> engine,
                           const Ellipsoid& ellipsoid, bool stateful,
                           std::function<void()> before_compute)
    : comm_(comm),
      engine_(std::move(engine)),
      ellipsoid_(ellipsoid),
      stateful_(stateful),
      before_compute_(std::move(before_compute)) {
  MPI_Comm_size(comm_, &size_);
}

PointsShared::~PointsShared() {
  if (std::uncaught_exceptions() > 0) return;
  const long header[2] = {-1, 0};
  for (int p = 1; p < size_; ++p) MPI_Send(header, 2, MPI_LONG, p, tag_header, comm_);
}

void PointsShared::compute(std::span<const Geodetic> points, std::span<double> values) {
  const std::size_t n = points.size();
  const std::size_t E = engine_->elements().size();
  const auto first = [&](int p) { return n * static_cast<std::size_t>(p) / size_; };
  // Each share with what puts the engine into the state one process would be in there.
  std::size_t own_before = 0;
  std::vector<Geodetic> shared;
  for (int p = 0; p < size_; ++p) {
    const std::size_t begin = first(p), end = first(p + 1);
    if (begin == end) continue;
    std::vector<Geodetic>& share = p == 0 ? share_ : shared;
    share.clear();
    if (stateful_) {
      // The point of the last evaluation, forced by one a degree away; without one, a
      // point a degree away from the first makes the first evaluate, as in a fresh engine.
      share.push_back(a_degree_away(evaluated_ ? last_evaluated_ : points[begin]));
      if (evaluated_) share.push_back(last_evaluated_);
      for (std::size_t i = begin; i < end; ++i) {
        if (reuse_.evaluate(to_geocentric(ellipsoid_, points[i]).lat_deg)) {
          last_evaluated_ = points[i];
          evaluated_ = true;
        }
      }
    }
    const std::size_t before = share.size();
    share.insert(share.end(), points.begin() + static_cast<std::ptrdiff_t>(begin),
                 points.begin() + static_cast<std::ptrdiff_t>(end));
    if (p == 0) {
      own_before = before;
    } else {
      send_points(comm_, p, share, static_cast<long>(before));
    }
  }
  if (first(1) == 0) share_.clear();  // no share of its own
  if (!share_.empty()) {
    if (before_compute_) before_compute_();
    values_.resize(share_.size() * E);
    engine_->compute(share_, values_);
    std::copy(values_.begin() + static_cast<std::ptrdiff_t>(own_before * E), values_.end(),
              values.begin());
  }
  for (int p = 1; p < size_; ++p) {
    const std::size_t begin = first(p), end = first(p + 1);
    if (begin == end) continue;
    MPI_Status status;
    MPI_Probe(p, MPI_ANY_TAG, comm_, &status);
    if (status.MPI_TAG == tag_failure) {
      // The leader ends the job, and takes its unfinished output with it.
      int length = 0;
      MPI_Get_count(&status, MPI_CHAR, &length);
      std::string why(static_cast<std::size_t>(length), '\0');
      MPI_Recv(why.data(), length, MPI_CHAR, p, tag_failure, comm_, MPI_STATUS_IGNORE);
      throw std::runtime_error("process " + std::to_string(p) + " of " + std::to_string(size_) +
                               ": " + why);
    }
    MPI_Recv(values.data() + begin * E, static_cast<int>((end - begin) * E), MPI_DOUBLE, p,
             tag_values, comm_, MPI_STATUS_IGNORE);
  }
}

void serve_shares(MPI_Comm comm, PointEngine& engine, const std::function<void()>& before_compute) {
  const std::size_t E = engine.elements().size();
  std::vector<Geodetic> points;
  std::vector<double> values;
  while (true) {
    long header[2] = {0, 0};
    MPI_Recv(header, 2, MPI_LONG, 0, tag_header, comm, MPI_STATUS_IGNORE);
    if (header[0] < 0) return;
    points.resize(static_cast<std::size_t>(header[0]));
    MPI_Recv(points.data(), static_cast<int>(points.size() * sizeof(Geodetic)), MPI_BYTE, 0,
             tag_points, comm, MPI_STATUS_IGNORE);
    try {
      if (before_compute) before_compute();
      values.resize(points.size() * E);
      engine.compute(points, values);
    } catch (const std::exception& e) {
      // The leader waits for these values: it is told instead, and ends the job.
      const std::string why =
          dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "not enough memory" : e.what();
      MPI_Send(why.data(), static_cast<int>(why.size()), MPI_CHAR, 0, tag_failure, comm);
      throw;
    }
    const std::size_t before = static_cast<std::size_t>(header[1]);
    MPI_Send(values.data() + before * E, static_cast<int>((points.size() - before) * E), MPI_DOUBLE,
             0, tag_values, comm);
  }
}

}  // namespace quendrill
