// The exact engine: the results of the point-by-point loop (BELPNMDT when the geocentric
// latitude has moved by more than 3e-5 degrees since the last evaluation, RNTGRAVFDPNM for
// every point), bit for bit, computed in SIMD lanes and on all cores.
//
// A batch is planned sequentially: each point gets the argument t of the Legendre
// evaluation it uses, and consecutive points with the same evaluation form a group. Then
// the work is independent:
//  - groups of at least `lanes` points (a row of a grid) evaluate their functions once
//    (evaluate_triangle) and sum them for `lanes` longitudes at a time; rows with the same
//    longitudes are summed together so that the products of the coefficients with the
//    cosines and sines of m lambda are formed once for all of them;
//  - the other points run `lanes` at a time, each lane with its own functions, computed
//    degree by degree along the synthesis.
// Every lane performs the operations of the sequential loop in the same order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/ConsoleSynthesis.hpp"
#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/Elements.hpp"
#include "core/LargeArrays.hpp"
#include "core/NormalGravity.hpp"
#include "core/Triangle.hpp"
#include "engine/ExactKernels.hpp"
#include "engine/LegendreTables.hpp"
#include "engine/PointEngine.hpp"
#include "engine/ThreadPool.hpp"

namespace quendrill {

namespace {

constexpr int max_rows_per_block = 4;
constexpr int chunks_per_job = 16;                // longitudes per row job: chunks_per_job * lanes
constexpr std::size_t cache_bytes = 48 << 20;     // for the tables of cos and sin of m lambda
constexpr std::size_t triangle_bytes = 48 << 20;  // for the functions of the rows of a batch
constexpr std::uint32_t no_slot = ~0u;

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A buffer of doubles that grows and is not filled with zeros: every entry that is read
// has been written first.
class DoubleBuffer {
 public:
  double* reserve(std::size_t n) {
    if (n > size_) {
      data_.reset(new double[n]);
      size_ = n;
      advise_huge_pages(data_.get(), n * sizeof(double));
    }
    return data_.get();
  }
  double* data() { return data_.get(); }
  const double* data() const { return data_.get(); }

 private:
  std::unique_ptr<double[]> data_;
  std::size_t size_ = 0;
};

// Per-thread working memory.
struct Scratch {
  explicit Scratch(int N)
      : work(2 * static_cast<std::size_t>(N + 3)),
        cm(N + 1),
        sm(N + 1),
        q((max_rows_per_block + 1) * static_cast<std::size_t>(N + 1)) {}
  V8Buffer work, cm, sm, q;
  // The functions of the rows of a job, when the batch could not hold them all.
  std::array<DoubleBuffer, max_rows_per_block> triangles;
};

class ExactEngine final : public PointEngine {
 public:
  ExactEngine(const ReducedModel& model, std::span<const Element> elements, int threads)
      : model_(model),
        N_(model.max_degree),
        elements_(elements.begin(), elements.end()),
        tables_(model.max_degree),
        normal_(model.ellipsoid),
        pool_(threads) {
    if (!exact_engine_serves(model)) {
      throw std::logic_error("the exact engine adds no zero-degree or permanent-tide term");
    }
    for (const Element e : elements_) {
      if (!exact_engine_computes(e)) {
        throw std::logic_error("the exact engine does not compute " + std::string(element_name(e)));
      }
      const auto nine = console_elements();
      gvm_index_.push_back(static_cast<int>(std::find(nine.begin(), nine.end(), e) - nine.begin()) +
                           1);
    }
    for (int i = 0; i < pool_.size(); ++i) scratch_.emplace_back(N_);
  }

  std::span<const Element> elements() const override { return elements_; }
  void compute(std::span<const Geodetic> points, std::span<double> values) override;

 private:
  struct Group {
    std::size_t first, count;
    double t;
  };
  struct RowJob {
    std::vector<std::size_t> groups;  // indices into groups_, all with the same longitudes
    std::size_t lane_begin, lane_end;
  };
  // cos(m lambda) and sin(m lambda), m = 0..N, of the longitudes of rows, kept from batch to
  // batch (a grid repeats its longitudes row after row).
  struct TrigCache {
    std::unordered_map<std::uint64_t, std::uint32_t> slot;
    std::vector<double> values;          // per slot: N+1 cosines, then N+1 sines
    std::vector<std::uint64_t> pending;  // longitudes of new slots, still to compute
  };

  void prepare_points(std::span<const Geodetic> points);
  void plan();
  void run_scattered(std::size_t chunk, Scratch& s, std::span<double> values);
  void run_rows(const RowJob& job, Scratch& s, std::span<double> values);
  void fill_trig(const double* lambda, int count, Scratch& s) const;
  void gather_trig(const std::uint32_t* slots, int count, Scratch& s) const;
  void plan_trig();
  const double* triangle(std::size_t group, int k, Scratch& s);
  void fill_q(const double* r, int count, v8d* q, Scratch& s) const;
  void finish(std::size_t i, const LaneSums& sums, int lane, std::span<double> values) const;

  const ReducedModel& model_;
  int N_;
  std::vector<Element> elements_;
  std::vector<int> gvm_index_;  // where each element lies in the console program's GVM
  LegendreTables tables_;
  NormalGravityField normal_;
  ThreadPool pool_;
  std::vector<Scratch> scratch_;
  LegendreReuse reuse_;
  double last_t_ = 0;  // argument of the last evaluation, carried from batch to batch

  // The batch being computed.
  std::vector<Geocentric> rlat_;
  std::vector<double> gamma_;
  std::vector<Group> groups_;
  std::vector<std::size_t> scattered_;  // points computed with a lane of their own
  std::vector<RowJob> row_jobs_;
  TrigCache trig_;
  std::vector<std::uint32_t> trig_slot_;  // per point of a row, or no_slot
  // Functions of the rows of the batch when they fit the budget: P, P1, P2 of row group g at
  // triangle_at_[g] * 3 * triangle_alloc(N).
  DoubleBuffer triangles_;
  std::vector<std::size_t> triangle_at_;
};

void ExactEngine::prepare_points(std::span<const Geodetic> points) {
  const std::size_t n = points.size();
  rlat_.resize(n);
  gamma_.resize(n);
  constexpr std::size_t block = 256;
  pool_.parallel_for((n + block - 1) / block, [&](std::size_t b, int) {
    for (std::size_t i = b * block; i < std::min(n, (b + 1) * block); ++i) {
      rlat_[i] = to_geocentric(model_.ellipsoid, points[i]);
      gamma_[i] = normal_.at(points[i]).gamma;
    }
  });
}

void ExactEngine::plan() {
  const double deg_to_rad = pi / 180.0;
  groups_.clear();
  scattered_.clear();
  row_jobs_.clear();
  // Which evaluation each point uses: a sequential scan with the reuse rule.
  for (std::size_t i = 0; i < rlat_.size(); ++i) {
    if (reuse_.evaluate(rlat_[i].lat_deg)) {
      last_t_ = std::sin(rlat_[i].lat_deg * deg_to_rad);
      groups_.push_back({i, 1, last_t_});
    } else if (groups_.empty()) {
      groups_.push_back({i, 1, last_t_});  // continues the last evaluation of the batch before
    } else {
      ++groups_.back().count;
    }
  }
  // Rows long enough for the lanes; rows with the same longitudes go together.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_longitudes;
  std::vector<std::uint64_t> keys;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& G = groups_[g];
    if (G.count < static_cast<std::size_t>(lanes)) {
      for (std::size_t i = G.first; i < G.first + G.count; ++i) scattered_.push_back(i);
      continue;
    }
    std::uint64_t h = G.count * 0x9E3779B97F4A7C15ull;
    for (std::size_t i = G.first; i < G.first + G.count; ++i) {
      h = (h ^ bits(rlat_[i].lon_deg)) * 0x100000001B3ull;
    }
    auto [it, inserted] = by_longitudes.try_emplace(h);
    if (inserted) keys.push_back(h);
    it->second.push_back(g);
  }
  auto same_longitudes = [&](const Group& a, const Group& b) {
    if (a.count != b.count) return false;
    for (std::size_t k = 0; k < a.count; ++k) {
      if (bits(rlat_[a.first + k].lon_deg) != bits(rlat_[b.first + k].lon_deg)) return false;
    }
    return true;
  };
  for (const std::uint64_t key : keys) {
    std::vector<std::size_t> pending = by_longitudes[key];
    while (!pending.empty()) {
      // a block: the first pending row and up to three more with the same longitudes
      std::vector<std::size_t> block{pending.front()};
      std::vector<std::size_t> rest;
      for (std::size_t k = 1; k < pending.size(); ++k) {
        if (block.size() < max_rows_per_block &&
            same_longitudes(groups_[block.front()], groups_[pending[k]])) {
          block.push_back(pending[k]);
        } else {
          rest.push_back(pending[k]);
        }
      }
      pending.swap(rest);
      const std::size_t count = groups_[block.front()].count;
      const std::size_t per_job = chunks_per_job * lanes;
      for (std::size_t l = 0; l < count; l += per_job) {
        row_jobs_.push_back({block, l, std::min(count, l + per_job)});
      }
    }
  }
  // The functions of every row once per batch, when they fit; otherwise each job evaluates
  // those of its rows.
  std::size_t rows = 0;
  triangle_at_.assign(groups_.size(), no_slot);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].count >= static_cast<std::size_t>(lanes)) triangle_at_[g] = rows++;
  }
  const std::size_t one = 3 * triangle_alloc(N_);
  if (rows * one * sizeof(double) > triangle_bytes) {
    triangle_at_.assign(groups_.size(), no_slot);
    rows = 0;
  }
  triangles_.reserve(rows * one);
  plan_trig();
}

void ExactEngine::plan_trig() {
  const std::size_t per_slot = 2 * static_cast<std::size_t>(N_ + 1);
  const std::size_t capacity = std::max<std::size_t>(1, cache_bytes / (per_slot * sizeof(double)));
  trig_slot_.assign(rlat_.size(), no_slot);
  trig_.pending.clear();
  std::size_t row_points = 0;
  for (const Group& G : groups_) {
    if (G.count >= static_cast<std::size_t>(lanes)) row_points += G.count;
  }
  if (row_points == 0) return;
  auto assign = [&](bool may_add) {
    for (const Group& G : groups_) {
      if (G.count < static_cast<std::size_t>(lanes)) continue;
      for (std::size_t i = G.first; i < G.first + G.count; ++i) {
        const std::uint64_t key = bits(rlat_[i].lon_deg);
        auto it = trig_.slot.find(key);
        if (it == trig_.slot.end()) {
          if (!may_add || trig_.slot.size() >= capacity) return false;
          it = trig_.slot.emplace(key, static_cast<std::uint32_t>(trig_.slot.size())).first;
          trig_.pending.push_back(key);
        }
        trig_slot_[i] = it->second;
      }
    }
    return true;
  };
  if (!assign(true)) {
    // The cache is full: start afresh with the longitudes of this batch, or do without
    // it when even they do not fit.
    trig_.slot.clear();
    trig_.pending.clear();
    trig_slot_.assign(rlat_.size(), no_slot);
    if (!assign(true)) {
      trig_.slot.clear();
      trig_.pending.clear();
      trig_slot_.assign(rlat_.size(), no_slot);
      return;
    }
  }
  if (trig_.values.size() < trig_.slot.size() * per_slot) {
    grow_zeroed(trig_.values, std::max(trig_.slot.size() * per_slot, 2 * trig_.values.size()));
  }
}

void ExactEngine::fill_trig(const double* lambda, int count, Scratch& s) const {
  for (int l = 0; l < lanes; ++l) {
    const double lam = lambda[std::min(l, count - 1)];
    for (int m = 0; m <= N_; ++m) {
      double sn, cs;
      ::sincos((m * lam) * RAD, &sn, &cs);  // the values of sin and cos
      s.cm[m][l] = cs;
      s.sm[m][l] = sn;
    }
  }
}

void ExactEngine::gather_trig(const std::uint32_t* slots, int count, Scratch& s) const {
  const std::size_t per_slot = 2 * static_cast<std::size_t>(N_ + 1);
  for (int l = 0; l < lanes; ++l) {
    const double* c = trig_.values.data() + slots[std::min(l, count - 1)] * per_slot;
    const double* sn = c + (N_ + 1);
    for (int m = 0; m <= N_; ++m) {
      s.cm[m][l] = c[m];
      s.sm[m][l] = sn[m];
    }
  }
}

// The functions of a row: those of the batch when they were evaluated once for all jobs,
// else evaluated here into the thread's buffer k.
const double* ExactEngine::triangle(std::size_t group, int k, Scratch& s) {
  const std::size_t size = triangle_alloc(N_);
  if (triangle_at_[group] != no_slot) return triangles_.data() + triangle_at_[group] * 3 * size;
  double* tri = s.triangles[k].reserve(3 * size);
  evaluate_triangle(tables_, N_, groups_[group].t, tri, tri + size, tri + 2 * size);
  return tri;
}

void ExactEngine::fill_q(const double* r, int count, v8d* q, Scratch& /*s*/) const {
  const double a = model_.ellipsoid.a;
  double last_r = -1;
  for (int l = 0; l < lanes; ++l) {
    const double rl = r[std::min(l, count - 1)];
    if (l > 0 && bits(rl) == bits(last_r)) {
      for (int n = 2; n <= N_; ++n) q[n][l] = q[n][l - 1];
      continue;
    }
    const double log_a_r = std::log(a / rl);
    for (int n = 2; n <= N_; ++n) q[n][l] = std::exp(n * log_a_r);
    last_r = rl;
  }
}

void ExactEngine::finish(std::size_t i, const LaneSums& sums, int lane,
                         std::span<double> values) const {
  SynthesisSums s;
  for (int k = 1; k <= 8; ++k) s.GVM[k] = sums.G[k][lane];
  s.GVM[9] = 0;
  s.eta_pole = sums.eta[lane];
  const double phi = rlat_[i].lat_deg;
  GvmVector G;
  rnt_final_scaling(s, model_.ellipsoid.GM, rlat_[i].r_m, std::sin(phi * RAD), std::cos(phi * RAD),
                    gamma_[i], G);
  G[9] = (G[6] + G[7]) + G[8];
  double* out = values.data() + i * elements_.size();
  for (std::size_t k = 0; k < gvm_index_.size(); ++k) out[k] = G[gvm_index_[k]];
}

void pole_signs(const double* phi_deg, int count, v8d& sign) {
  for (int l = 0; l < lanes; ++l) {
    sign[l] = std::sin(phi_deg[std::min(l, count - 1)] * RAD) > 0 ? 1.0 : -1.0;
  }
}

void ExactEngine::run_scattered(std::size_t chunk, Scratch& s, std::span<double> values) {
  const std::size_t first = chunk * lanes;
  const int count = static_cast<int>(std::min<std::size_t>(lanes, scattered_.size() - first));
  double lambda[lanes], r[lanes], phi[lanes];
  v8d t;
  for (int l = 0; l < lanes; ++l) {
    const std::size_t i = scattered_[first + std::min(l, count - 1)];
    lambda[l] = rlat_[i].lon_deg;
    r[l] = rlat_[i].r_m;
    phi[l] = rlat_[i].lat_deg;
    // the argument of the evaluation this point uses
    const auto g = std::upper_bound(groups_.begin(), groups_.end(), i,
                                    [](std::size_t p, const Group& G) { return p < G.first; });
    t[l] = std::prev(g)->t;
  }
  fill_trig(lambda, count, s);
  fill_q(r, count, s.q.data(), s);
  LaneInputs in{s.cm.data(), s.sm.data(), s.q.data(), {}};
  pole_signs(phi, count, in.pole_sign);
  LaneSums sums;
  synthesize_lanes(tables_, model_.C.data(), model_.S.data(), N_, t, in, sums, s.work.data());
  for (int l = 0; l < count; ++l) {
    const std::size_t i = scattered_[first + l];
    finish(i, sums, l, values);
  }
}

void ExactEngine::run_rows(const RowJob& job, Scratch& s, std::span<double> values) {
  const int R = static_cast<int>(job.groups.size());
  RowInputs rows[max_rows_per_block];
  const std::size_t size = triangle_alloc(N_);
  for (int k = 0; k < R; ++k) {
    const double* tri = triangle(job.groups[k], k, s);
    rows[k].P = tri;
    rows[k].P1 = tri + size;
    rows[k].P2 = tri + 2 * size;
  }
  const std::size_t stride = static_cast<std::size_t>(N_ + 1);
  for (std::size_t l0 = job.lane_begin; l0 < job.lane_end; l0 += lanes) {
    const int count = static_cast<int>(std::min<std::size_t>(lanes, job.lane_end - l0));
    const Group& first_row = groups_[job.groups[0]];
    const std::size_t i0 = first_row.first + l0;
    if (trig_slot_[i0] != no_slot) {
      gather_trig(&trig_slot_[i0], count, s);
    } else {
      double lambda[lanes];
      for (int l = 0; l < count; ++l) lambda[l] = rlat_[i0 + l].lon_deg;
      fill_trig(lambda, count, s);
    }
    for (int k = 0; k < R; ++k) {
      const Group& G = groups_[job.groups[k]];
      double r[lanes], phi[lanes];
      for (int l = 0; l < count; ++l) {
        r[l] = rlat_[G.first + l0 + l].r_m;
        phi[l] = rlat_[G.first + l0 + l].lat_deg;
      }
      v8d* q = s.q.data() + k * stride;
      fill_q(r, count, q, s);
      rows[k].q = q;
      pole_signs(phi, count, rows[k].pole_sign);
    }
    LaneSums sums[max_rows_per_block];
    synthesize_rows(model_.C.data(), model_.S.data(), N_, s.cm.data(), s.sm.data(), R, rows, sums);
    for (int k = 0; k < R; ++k) {
      const Group& G = groups_[job.groups[k]];
      for (int l = 0; l < count; ++l) {
        const std::size_t i = G.first + l0 + l;
        finish(i, sums[k], l, values);
      }
    }
  }
}

void ExactEngine::compute(std::span<const Geodetic> points, std::span<double> values) {
  if (points.empty()) return;
  prepare_points(points);
  plan();
  // The new tables of cos and sin, and the functions of the rows, before the sums.
  const std::size_t per_slot = 2 * static_cast<std::size_t>(N_ + 1);
  const std::size_t first_new = trig_.slot.size() - trig_.pending.size();
  const std::size_t size = triangle_alloc(N_);
  std::vector<std::size_t> row_groups;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (triangle_at_[g] != no_slot) row_groups.push_back(g);
  }
  pool_.parallel_for(trig_.pending.size() + row_groups.size(), [&](std::size_t j, int) {
    if (j < trig_.pending.size()) {
      double lam;
      std::memcpy(&lam, &trig_.pending[j], sizeof lam);
      double* c = trig_.values.data() + (first_new + j) * per_slot;
      for (int m = 0; m <= N_; ++m) ::sincos((m * lam) * RAD, &c[N_ + 1 + m], &c[m]);
    } else {
      const std::size_t g = row_groups[j - trig_.pending.size()];
      double* tri = triangles_.data() + triangle_at_[g] * 3 * size;
      evaluate_triangle(tables_, N_, groups_[g].t, tri, tri + size, tri + 2 * size);
    }
  });
  trig_.pending.clear();
  const std::size_t scattered_chunks = (scattered_.size() + lanes - 1) / lanes;
  const std::size_t jobs = row_jobs_.size() + scattered_chunks;
  pool_.parallel_for(jobs, [&](std::size_t j, int thread) {
    Scratch& s = scratch_[thread];
    if (j < row_jobs_.size()) {
      run_rows(row_jobs_[j], s, values);
    } else {
      run_scattered(j - row_jobs_.size(), s, values);
    }
  });
}

}  // namespace

bool exact_engine_computes(Element e) {
  const auto nine = console_elements();
  return std::find(nine.begin(), nine.end(), e) != nine.end();
}

bool exact_engine_serves(const ReducedModel& model) {
  return !model.zero_degree && !model.tide_direct;
}

std::unique_ptr<PointEngine> make_exact_engine(const ReducedModel& model,
                                               std::span<const Element> elements, int threads) {
  return std::make_unique<ExactEngine>(model, elements, threads);
}

}  // namespace quendrill
