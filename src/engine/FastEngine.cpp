// The fast engine: the points of a batch are cut into runs of consecutive points with the
// same geodetic latitude and height; each run gets one row of lumped coefficients
// (FourierRow), built legendre_lanes runs at a time in one Legendre pass, and each point
// of a run is then summed over the orders alone. Groups of runs are independent and are
// shared out to the worker threads; a row depends only on its own latitude and height, so
// the results are the same bit for bit whatever the number of threads and the batches.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/FourierRow.hpp"
#include "engine/PointEngine.hpp"
#include "engine/StableLegendre.hpp"
#include "engine/ThreadPool.hpp"

namespace quendrill {

namespace {

class FastEngine final : public PointEngine {
 public:
  FastEngine(const ReducedModel& model, int threads)
      : builder_(model), pool_(threads), rows_(static_cast<std::size_t>(pool_.size())) {}

  void compute(std::span<const Triple> BLH, std::span<GvmVector> GVM) override {
    // Runs of consecutive points on one parallel; the first may continue the last row of
    // the previous call.
    struct Run {
      std::size_t begin, end;
    };
    std::vector<Run> runs;
    std::size_t i = 0;
    if (has_last_) {
      while (i < BLH.size() && same_row(BLH[i], last_row_)) ++i;
      evaluate(last_row_, BLH, GVM, 0, i);
    }
    while (i < BLH.size()) {
      std::size_t j = i + 1;
      while (j < BLH.size() && BLH[j][1] == BLH[i][1] && BLH[j][3] == BLH[i][3]) ++j;
      runs.push_back({i, j});
      i = j;
    }
    if (runs.empty()) return;

    // Runs of like latitudes share a Legendre pass: the passes of high latitudes, whose
    // orders start below the range of doubles, then run with all lanes alike.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::fabs(BLH[runs[a].begin][1]) < std::fabs(BLH[runs[b].begin][1]);
    });
    const std::size_t groups = (runs.size() + legendre_lanes - 1) / legendre_lanes;
    pool_.parallel_for(groups, [&](std::size_t g, int thread) {
      std::vector<FourierRow>& rows = rows_[static_cast<std::size_t>(thread)];
      std::vector<double> B, H;
      {
        const std::size_t first = g * legendre_lanes;
        const std::size_t count = std::min<std::size_t>(legendre_lanes, runs.size() - first);
        B.clear();
        H.clear();
        for (std::size_t k = first; k < first + count; ++k) {
          B.push_back(BLH[runs[order[k]].begin][1]);
          H.push_back(BLH[runs[order[k]].begin][3]);
        }
        rows.resize(count);
        builder_.build(B, H, rows);
        for (std::size_t k = 0; k < count; ++k) {
          const Run& run = runs[order[first + k]];
          evaluate(rows[k], BLH, GVM, run.begin, run.end);
          if (order[first + k] + 1 == runs.size()) last_row_ = rows[k];  // one worker only
        }
      }
    });
    has_last_ = true;
  }

 private:
  static bool same_row(const Triple& BLH, const FourierRow& row) {
    return BLH[1] == row.B_deg && BLH[3] == row.H;
  }

  static void evaluate(const FourierRow& row, std::span<const Triple> BLH, std::span<GvmVector> GVM,
                       std::size_t begin, std::size_t end) {
    std::array<double, row_series> S;
    for (std::size_t k = begin; k < end; ++k) {
      evaluate_row_direct(row, BLH[k][2], S);
      row_elements(row, S, GVM[k]);
    }
  }

  FourierRowBuilder builder_;
  ThreadPool pool_;
  std::vector<std::vector<FourierRow>> rows_;  // per thread
  FourierRow last_row_;
  bool has_last_ = false;
};

}  // namespace

std::unique_ptr<PointEngine> make_fast_engine(const ReducedModel& model, int threads) {
  return std::make_unique<FastEngine>(model, threads);
}

}  // namespace quendrill
