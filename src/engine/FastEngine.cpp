// The fast engine: the points of a batch are cut into runs of consecutive points with the
// same geodetic latitude and height (elements defined on the ellipsoid, the geoid, at height
// 0); each run gets one row of lumped coefficients
// (FourierRow), built rows_per_pass runs at a time in one Legendre pass, and each point
// of a run is then summed over the orders alone. Groups of runs are independent and are
// shared out to the worker threads; a row depends only on its own latitude and height, so
// the results are the same bit for bit whatever the number of threads and the batches.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Elements.hpp"
#include "engine/FourierRow.hpp"
#include "engine/PointEngine.hpp"
#include "engine/ThreadPool.hpp"

namespace quendrill {

namespace {

// The elements of one kind of row: those at the points' heights, or those defined on the
// ellipsoid (evaluated at height 0).
class RowGroup {
 public:
  RowGroup(const ReducedModel& model, std::vector<Element> elements,
           std::vector<std::size_t> positions, const ReducedModel* topography, ThreadPool& pool)
      : builder_(model, row_request(elements), topography, &pool),
        wanted_(series_of(elements)),
        elements_(std::move(elements)),
        positions_(std::move(positions)),
        rows_(static_cast<std::size_t>(pool.size())) {}

  // Element positions_[e] of point i into values[i * K + positions_[e]].
  void compute(std::span<const Geodetic> points, std::span<double> values, std::size_t K,
               ThreadPool& pool) {
    // Runs of consecutive points on one parallel; the first may continue the last row of
    // the previous call.
    struct Run {
      std::size_t begin, end;
    };
    std::vector<Run> runs;
    std::size_t i = 0;
    if (has_last_) {
      while (i < points.size() && same_row(points[i], last_row_)) ++i;
      evaluate(last_row_, points, values, K, 0, i);
    }
    while (i < points.size()) {
      std::size_t j = i + 1;
      while (j < points.size() && points[j].lat_deg == points[i].lat_deg &&
             points[j].h_m == points[i].h_m)
        ++j;
      runs.push_back({i, j});
      i = j;
    }
    if (runs.empty()) return;

    // Runs of like latitudes share a Legendre pass: the passes of high latitudes, whose
    // orders start below the range of doubles, then run with all lanes alike.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::fabs(points[runs[a].begin].lat_deg) < std::fabs(points[runs[b].begin].lat_deg);
    });
    const auto per_pass = static_cast<std::size_t>(rows_per_pass);
    const std::size_t groups = (runs.size() + per_pass - 1) / per_pass;
    pool.parallel_for(groups, [&](std::size_t g, int thread) {
      std::vector<FourierRow>& rows = rows_[static_cast<std::size_t>(thread)];
      std::vector<double> B, H;
      const std::size_t first = g * per_pass;
      const std::size_t count = std::min(per_pass, runs.size() - first);
      for (std::size_t k = first; k < first + count; ++k) {
        B.push_back(points[runs[order[k]].begin].lat_deg);
        H.push_back(points[runs[order[k]].begin].h_m);
      }
      rows.resize(count);
      builder_.build(B, H, rows);
      for (std::size_t k = 0; k < count; ++k) {
        const Run& run = runs[order[first + k]];
        evaluate(rows[k], points, values, K, run.begin, run.end);
        if (order[first + k] + 1 == runs.size()) last_row_ = rows[k];  // one worker only
      }
    });
    has_last_ = true;
  }

 private:
  static bool same_row(const Geodetic& point, const FourierRow& row) {
    return point.lat_deg == row.B_deg && point.h_m == row.H;
  }

  void evaluate(const FourierRow& row, std::span<const Geodetic> points, std::span<double> values,
                std::size_t K, std::size_t begin, std::size_t end) const {
    std::array<double, series_count> S{};
    FieldAtPoint field = row_field(row);
    for (std::size_t k = begin; k < end; ++k) {
      evaluate_row_direct(row, points[k].lon_deg, S, wanted_);
      set_series(field, S);
      for (std::size_t e = 0; e < elements_.size(); ++e)
        values[k * K + positions_[e]] = element_info(elements_[e]).formula(field);
    }
  }

  FourierRowBuilder builder_;
  SeriesMask wanted_;  // the series the elements read
  std::vector<Element> elements_;
  std::vector<std::size_t> positions_;
  std::vector<std::vector<FourierRow>> rows_;  // per thread
  FourierRow last_row_;
  bool has_last_ = false;
};

class FastEngine final : public PointEngine {
 public:
  FastEngine(const ReducedModel& model, std::span<const Element> elements, int threads,
             const ReducedModel* topography)
      : elements_(elements.begin(), elements.end()), pool_(threads) {
    std::vector<Element> at_height, on_ellipsoid_;
    std::vector<std::size_t> at_height_pos, on_ellipsoid_pos;
    for (std::size_t k = 0; k < elements_.size(); ++k) {
      const bool flat = (element_info(elements_[k]).needs & on_ellipsoid) != 0;
      (flat ? on_ellipsoid_ : at_height).push_back(elements_[k]);
      (flat ? on_ellipsoid_pos : at_height_pos).push_back(k);
    }
    if (!at_height.empty() || on_ellipsoid_.empty())
      at_height_ = std::make_unique<RowGroup>(model, std::move(at_height), std::move(at_height_pos),
                                              topography, pool_);
    if (!on_ellipsoid_.empty())
      on_ellipsoid_group_ = std::make_unique<RowGroup>(
          model, std::move(on_ellipsoid_), std::move(on_ellipsoid_pos), topography, pool_);
  }

  std::span<const Element> elements() const override { return elements_; }

  void compute(std::span<const Geodetic> points, std::span<double> values) override {
    const std::size_t K = elements_.size();
    if (at_height_) at_height_->compute(points, values, K, pool_);
    if (on_ellipsoid_group_) {
      flat_.assign(points.begin(), points.end());
      for (Geodetic& p : flat_) p.h_m = 0.0;
      on_ellipsoid_group_->compute(flat_, values, K, pool_);
    }
  }

 private:
  std::vector<Element> elements_;
  ThreadPool pool_;
  std::unique_ptr<RowGroup> at_height_, on_ellipsoid_group_;
  std::vector<Geodetic> flat_;
};

}  // namespace

std::unique_ptr<PointEngine> make_fast_engine(const ReducedModel& model,
                                              std::span<const Element> elements, int threads) {
  return std::make_unique<FastEngine>(model, elements, threads, nullptr);
}

std::unique_ptr<PointEngine> make_fast_engine(const ReducedModel& model,
                                              std::span<const Element> elements, int threads,
                                              const ReducedModel* topography) {
  return std::make_unique<FastEngine>(model, elements, threads, topography);
}

}  // namespace quendrill
