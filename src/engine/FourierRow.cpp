// Rows of lumped coefficients: for every order m the sums over the degree n of the model's
// coefficients times (a/r)^n, radial weights and the Legendre functions with their
// colatitude derivatives (Sneeuw 1994, Geophys. J. Int. 118:707-716, "lumped
// coefficients"; Holmes & Featherstone 2002, J. Geod. 76:279-299, sec. 4). The Legendre
// functions come order by order from legendre_sweep, several rows (one per lane) in one
// pass, and are summed as they are produced: nothing of size N^2 is stored per row.
#include "engine/FourierRow.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ConsoleSynthesis.hpp"
#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/LargeArrays.hpp"
#include "core/LoadLove.hpp"
#include "core/NormalGravity.hpp"
#include "core/TideSystem.hpp"
#include "core/Triangle.hpp"
#include "engine/LumpedSums.hpp"
#include "engine/StableLegendre.hpp"
#include "engine/ThreadPool.hpp"
#include "engine/VarianceSums.hpp"

namespace quendrill {

namespace {

// The series summed over the degree.
constexpr SeriesMask T_ = series_bit(series_T), r1_ = series_bit(series_radial1),
                     r2_ = series_bit(series_radial2), d1_ = series_bit(series_theta1),
                     d2_ = series_bit(series_theta2), rd_ = series_bit(series_radial_theta1);

// Lane groups that share one sweep over the coefficients, and the pointers to the sums of
// one group.
constexpr int pass_groups = rows_per_pass / legendre_lanes;
constexpr int out_stride = 2 * legendre_lanes * 6;

// One Legendre pass for `groups` groups of legendre_lanes rows (and their mirrors at -t),
// compiled for several instruction sets (the arithmetic is the same in each: no fused
// multiply-add, lanes independent). Group g has its arguments at t, u + g lanes, its radial
// factors at q + g (N+1) lanes and its sums at out + g out_stride.
template <SeriesMask Sums, bool Mirror>
[[gnu::always_inline]] inline void lumped_pass_of(const ColumnTables& tab, const double* cs,
                                                  const double* q, const double* t_lanes,
                                                  const double* u_lanes, int groups,
                                                  double* const* out, double* const* mirror_out) {
  using Visitor = LumpedSumsOf<Sums, Mirror>;
  static_assert(pass_groups == 4, "the visitors below are listed one by one");
  const std::size_t q_stride = (static_cast<std::size_t>(tab.degree()) + 1) * legendre_lanes;
  Lanes t[pass_groups], u[pass_groups];
  const auto visitor = [&](int g) {
    const int k = std::min(g, groups - 1);
    std::memcpy(&t[g], t_lanes + k * legendre_lanes, sizeof(Lanes));
    std::memcpy(&u[g], u_lanes + k * legendre_lanes, sizeof(Lanes));
    return Visitor{tab, cs, q + k * q_stride, out + k * out_stride,
                   Mirror ? mirror_out + k * out_stride : nullptr};
  };
  Visitor visit[pass_groups] = {visitor(0), visitor(1), visitor(2), visitor(3)};
  // Two groups side by side for the values alone (height anomaly, geoid, potential), where
  // the recursion's waits weigh most; the other passes take the groups one after the other
  // in each order, sharing its column while it is in the cache: a pair quadruples the code
  // of a pass, of which twelve are compiled for three instruction sets (first derivatives
  // gained about 5 % from pairs; with second derivatives the pairs spill registers).
  constexpr bool pairs = Sums == T_;
  legendre_sweep_groups<Visitor::derivatives, pairs>(tab, t, u, groups, visit);
}

using PassFunction = void (*)(const ColumnTables&, const double*, const double*, const double*,
                              const double*, int, double* const*, double* const*);

// The sets of sums a pass can form, from the cheapest; a row gets the first that holds
// what its series need: values alone (height anomaly, potential), values with the radial
// derivatives (anomalies, disturbances, T_zz), first derivatives (deflections, gravity
// vectors), second derivatives (horizontal gradients), and the mixed ones.
constexpr SeriesMask pass_sums[] = {T_,
                                    T_ | r1_ | r2_,
                                    T_ | d1_,
                                    T_ | r1_ | r2_ | d1_,
                                    T_ | r1_ | r2_ | d1_ | d2_,
                                    T_ | r1_ | r2_ | d1_ | d2_ | rd_};
constexpr int pass_kinds = sizeof pass_sums / sizeof pass_sums[0];

#define QUENDRILL_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#define QUENDRILL_PASS(name, kind, mirror)                                                     \
  QUENDRILL_CLONES void name(const ColumnTables& tab, const double* cs, const double* q,       \
                             const double* t, const double* u, int groups, double* const* out, \
                             double* const* mirror_out) {                                      \
    lumped_pass_of<pass_sums[kind], mirror>(tab, cs, q, t, u, groups, out, mirror_out);        \
  }
QUENDRILL_PASS(pass0, 0, false)
QUENDRILL_PASS(pass1, 1, false)
QUENDRILL_PASS(pass2, 2, false)
QUENDRILL_PASS(pass3, 3, false)
QUENDRILL_PASS(pass4, 4, false)
QUENDRILL_PASS(pass5, 5, false)
QUENDRILL_PASS(mirror_pass0, 0, true)
QUENDRILL_PASS(mirror_pass1, 1, true)
QUENDRILL_PASS(mirror_pass2, 2, true)
QUENDRILL_PASS(mirror_pass3, 3, true)
QUENDRILL_PASS(mirror_pass4, 4, true)
QUENDRILL_PASS(mirror_pass5, 5, true)
#undef QUENDRILL_PASS
constexpr PassFunction passes[2][pass_kinds] = {
    {pass0, pass1, pass2, pass3, pass4, pass5},
    {mirror_pass0, mirror_pass1, mirror_pass2, mirror_pass3, mirror_pass4, mirror_pass5}};

// The kind of pass that forms `needed` (a subset of summed_mask, not empty).
int pass_kind(SeriesMask needed) {
  for (int k = 0; k < pass_kinds; ++k)
    if ((needed & ~pass_sums[k]) == 0) return k;
  return pass_kinds - 1;
}

// The sums the series of a row read: the summed ones themselves and what the east series
// are derived from (complete_row), at a pole their limits.
SeriesMask sums_needed(SeriesMask series, bool pole) {
  const auto has = [&](int s) { return (series & series_bit(s)) != 0; };
  SeriesMask need = series & summed_mask;
  if (!pole) {
    if (has(series_east1)) need |= T_;
    if (has(series_east2)) need |= T_ | d1_;
    if (has(series_east_radial1)) need |= r1_;
    if (has(series_xy)) need |= T_ | d1_;
  } else {
    if (has(series_east1)) need |= d1_;
    if (has(series_east2)) need |= r1_ | r2_ | d2_;
    if (has(series_east_radial1)) need |= rd_;
    if (has(series_xy)) need |= d2_;
  }
  return need;
}

QUENDRILL_CLONES void lumped_pass_surface(const ColumnTables& tab, const double* cs,
                                          const double* q, const double* t, const double* u,
                                          double* const* out) {
  lumped_pass_of<T_, false>(tab, cs, q, t, u, 1, out, nullptr);
}
QUENDRILL_CLONES void variance_pass(const ColumnTables& tab, const double* var, const double* q,
                                    const double* t_lanes, const double* u_lanes, SeriesMask series,
                                    double* const* out) {
  Lanes t, u;
  std::memcpy(&t, t_lanes, sizeof t);
  std::memcpy(&u, u_lanes, sizeof u);
  VarianceSums sums{tab, var, q, t, u, series, out};
  legendre_sweep(tab, t, u, sums);
}
#undef QUENDRILL_CLONES

constexpr SeriesMask variance_mask =
    ~SeriesMask{0} << first_variance_series & ((SeriesMask{1} << series_count) - 1);

// The sin-type series: functionals with one derivative by the longitude.
bool sine_type(int s) { return s == series_var_east1 || s == series_var_yz || s == series_var_xy; }

// The series derived per order from the summed ones: those of row.series.
void complete_row(FourierRow& row, double t, double u) {
  auto& A = row.A;
  auto& B = row.B;
  const auto has = [&](int s) { return (row.series & series_bit(s)) != 0; };
  const bool east1 = has(series_east1), east2 = has(series_east2);
  const bool east_radial = has(series_east_radial1), xy = has(series_xy);
  for (int m = 0; m <= row.N; ++m) {
    if (row.pole) {
      if (east1) A[series_east1][m] = B[series_east1][m] = 0;
      if (east2) {
        A[series_east2][m] =
            ((A[series_radial1][m] + A[series_radial1][m]) - A[series_radial2][m]) -
            A[series_theta2][m];
        B[series_east2][m] =
            ((B[series_radial1][m] + B[series_radial1][m]) - B[series_radial2][m]) -
            B[series_theta2][m];
      }
      if (east_radial) A[series_east_radial1][m] = B[series_east_radial1][m] = 0;
      if (xy) A[series_xy][m] = B[series_xy][m] = 0;
    } else {
      const double mm = static_cast<double>(m) * m;
      if (east1) {
        A[series_east1][m] = (m * B[series_T][m]) / u;
        B[series_east1][m] = -(m * A[series_T][m]) / u;
      }
      if (east2) {
        A[series_east2][m] = ((t * A[series_theta1][m]) - ((mm * A[series_T][m]) / u)) / u;
        B[series_east2][m] = ((t * B[series_theta1][m]) - ((mm * B[series_T][m]) / u)) / u;
      }
      if (east_radial) {
        A[series_east_radial1][m] = (m * B[series_radial1][m]) / u;
        B[series_east_radial1][m] = -(m * A[series_radial1][m]) / u;
      }
      if (xy) {
        const double tu = t / u;
        A[series_xy][m] = (m / u) * ((tu * B[series_T][m]) - B[series_theta1][m]);
        B[series_xy][m] = (m / u) * (A[series_theta1][m] - (tu * A[series_T][m]));
      }
    }
  }
  if (row.pole && east1 && row.N >= 1) {
    // Pbar(n,1)/u tends to sign(t) dPbar(n,1)/dtheta at the pole.
    A[series_east1][1] = t * B[series_theta1][1];
    B[series_east1][1] = -(t * A[series_theta1][1]);
  }
  if (row.pole && east_radial && row.N >= 1) {
    A[series_east_radial1][1] = t * B[series_radial_theta1][1];
    B[series_east_radial1][1] = -(t * A[series_radial_theta1][1]);
  }
  if (row.pole && xy && row.N >= 2) {
    // (m/u)(dPbar(n,2) - (t/u) Pbar(n,2)) tends to -sign(t) d2Pbar(n,2)/dtheta2.
    A[series_xy][2] = -(t * B[series_theta2][2]);
    B[series_xy][2] = t * A[series_theta2][2];
  }
}

}  // namespace

RowRequest row_request(std::span<const Element> elements) {
  RowRequest r;
  r.series = series_of(elements);
  r.needs = needs_of(elements);
  if (!(r.needs & needs_topography)) r.series &= ~series_bit(series_topography);
  return r;
}

struct FourierRowBuilder::Prepared {
  int N = 0;
  Ellipsoid ellipsoid;
  RowRequest request;
  std::unique_ptr<NormalGravityField> normal;
  std::shared_ptr<const ColumnTables> tables;
  std::vector<double> cs;  // (C, S) of (n,m) at 2 (column_start(m) + n - m), 0 below degree 2
  // The reference system's terms of the model.
  double degree0 = 0, dW = 0;
  bool zero_degree = false, tide_direct = false;
  double topography_density = crust_density;
  // The topography: its degree, tables and coefficients from degree 0.
  int N_topo = -1;
  std::shared_ptr<const ColumnTables> topo_tables;
  std::vector<double> topo_cs;
  // The coefficients' variances, order-major like cs.
  std::vector<double> var;
  // The coefficients times the load factors (2n+1)/(1+k'_n), order-major like cs.
  std::vector<double> load_cs;
  double water_density = 1000;

  int orders(int j) const {
    if (j == series_topography) return N_topo + 1;
    if (j >= first_variance_series) return 2 * N + 1;
    return N + 1;
  }
};

FourierRowBuilder::FourierRowBuilder(const ReducedModel& model, RowRequest request,
                                     const ReducedModel* topography, ThreadPool* pool)
    : prepared_(std::make_unique<Prepared>()) {
  Prepared& p = *prepared_;
  p.N = std::max(model.max_degree, 0);
  p.ellipsoid = model.ellipsoid;
  p.request = request;
  if (topography == nullptr) {
    p.request.series &= ~series_bit(series_topography);
    p.request.needs &= ~static_cast<unsigned>(needs_topography);
  }
  p.normal = std::make_unique<NormalGravityField>(model.ellipsoid);
  p.tables = ColumnTables::of_degree(p.N, pool);
  p.cs = order_major_coefficients(model, *p.tables, 2, pool);
  p.degree0 = model.degree0;
  p.zero_degree = model.zero_degree;
  p.dW = model.zero_degree ? model.dW : 0.0;
  p.tide_direct = model.tide_direct;
  p.topography_density = model.topography_density;
  p.water_density = model.water_density;
  if (p.request.series & series_bit(series_load)) {
    // The degree factor of the surface mass applied to the coefficients: the series is
    // then summed by the surface pass as the topography's heights are.
    ReducedModel load;
    load.C.resize(model.C.size());
    load.S.resize(model.S.size());
    for (int n = 0; n <= p.N; ++n) {
      const double factor = load_factor(n);
      for (int m = 0; m <= n; ++m) {
        load.C[cnm_index(n, m)] = model.C[cnm_index(n, m)] * factor;
        load.S[cnm_index(n, m)] = model.S[cnm_index(n, m)] * factor;
      }
    }
    p.load_cs = order_major_coefficients(load, *p.tables, 2, pool);
  }
  if (p.request.series & variance_mask) {
    if (model.sigma_C.empty() || model.sigma_S.empty()) {
      p.request.series &= ~variance_mask;
    } else {
      ReducedModel squares;
      squares.C.resize(model.sigma_C.size());
      squares.S.resize(model.sigma_S.size());
      for (std::size_t k = 0; k < squares.C.size(); ++k) {
        squares.C[k] = model.sigma_C[k] * model.sigma_C[k];
        squares.S[k] = model.sigma_S[k] * model.sigma_S[k];
      }
      p.var = order_major_coefficients(squares, *p.tables);
    }
  }
  if (topography != nullptr && (p.request.needs & needs_topography)) {
    p.N_topo = std::max(topography->max_degree, 0);
    p.topo_tables = ColumnTables::of_degree(p.N_topo);
    p.topo_cs = order_major_coefficients(*topography, *p.topo_tables, 0);
  }
}

std::vector<double> order_major_coefficients(const ReducedModel& model, const ColumnTables& tab,
                                             int n_min, ThreadPool* pool) {
  const int N = tab.degree();
  std::vector<double> cs;
  grow_zeroed(cs, 2 * tab.size());
  // A transpose of the degree-major triangle by blocks of degrees: the rows of a block
  // (a few kilobytes) stay in the cache while every order reads them, and each order
  // writes a run of adjacent entries. The blocks write apart, each on one thread.
  constexpr int block = 64;
  for_each_item(pool, static_cast<std::size_t>(N / block + 1), [&](std::size_t item) {
    const int n0 = static_cast<int>(item) * block;
    const int n1 = std::min(N, n0 + block - 1);
    for (int m = 0; m <= n1; ++m) {
      double* column = cs.data() + 2 * tab.column_start(m);
      for (int n = std::max(m, n0); n <= n1; ++n) {
        const bool summed = n >= n_min;
        column[2 * (n - m)] = summed ? model.C[cnm_index(n, m)] : 0.0;
        column[2 * (n - m) + 1] = summed ? model.S[cnm_index(n, m)] : 0.0;
      }
    }
  });
  return cs;
}

bool lane_arguments(double phi_deg, double& t, double& u) {
  t = std::sin(phi_deg * RAD);
  u = std::cos(phi_deg * RAD);
  if (std::fabs(u) < pole_cos_phi) {
    t = t > 0 ? 1.0 : -1.0;
    u = 0.0;
    return true;
  }
  return false;
}

void radial_factors(double a, double r, int N, int lane, double* q) {
  const double log_a_r = std::log(a / r);
  for (int n = 0; n <= N; ++n) q[legendre_lanes * n + lane] = std::exp(n * log_a_r);
}

FourierRowBuilder::~FourierRowBuilder() = default;
FourierRowBuilder::FourierRowBuilder(FourierRowBuilder&&) noexcept = default;
FourierRowBuilder& FourierRowBuilder::operator=(FourierRowBuilder&&) noexcept = default;

int FourierRowBuilder::max_degree() const { return prepared_->N; }

int FourierRowBuilder::max_order() const {
  int M = prepared_->N;
  for (int j = 0; j < series_count; ++j)
    if (prepared_->request.series & series_bit(j)) M = std::max(M, prepared_->orders(j) - 1);
  return M;
}

const RowRequest& FourierRowBuilder::request() const { return prepared_->request; }

void FourierRowBuilder::build(double B_deg, double H_m, FourierRow& row) const {
  build(std::span<const double>(&B_deg, 1), std::span<const double>(&H_m, 1),
        std::span<FourierRow>(&row, 1));
}

void FourierRowBuilder::build(std::span<const double> B_deg, std::span<const double> H_m,
                              std::span<FourierRow> rows) const {
  build(B_deg, H_m, rows, {});
}

void FourierRowBuilder::prepare_row(double B_deg, double H_m, FourierRow& row) const {
  const Prepared& p = *prepared_;
  const Geodetic point{B_deg, 0.0, H_m};
  RowReference& ref = row.ref;
  ref.normal = p.normal->field_at(point);
  row.N = p.N;
  row.B_deg = B_deg;
  row.H = H_m;
  row.r = ref.normal.r;
  row.phi_deg = ref.normal.phic_deg;
  row.gamma = ref.normal.gamma;
  row.GM = p.ellipsoid.GM;
  ref.lat_deg = B_deg;
  ref.h_m = H_m;
  ref.sin_d = std::sin(ref.normal.d);
  ref.cos_d = std::cos(ref.normal.d);
  ref.total_c00 = p.zero_degree ? 0.0 : p.degree0;
  ref.dW = p.dW;
  ref.zeta_tide = p.tide_direct ? permanent_tide_height(B_deg) : 0.0;
  ref.tide_direct = p.tide_direct;
  ref.tide = p.tide_direct
                 ? permanent_tide_potential(p.ellipsoid.GM, p.ellipsoid.a, row.r, row.phi_deg)
                 : PermanentTidePotential{};
  ref.topography_density = p.topography_density;
  ref.load_scale = (p.ellipsoid.a * earth_mean_density) / 3;
  ref.water_density = p.water_density;
  ref.zeta_offset = ref.zeta_tide - (p.dW / ref.normal.gamma);
  ref.anomaly_offset = (2 * p.dW) / ref.normal.r;
  ref.has_line = (p.request.needs & needs_line) != 0;
  ref.line = ref.has_line ? NormalLine(*p.normal, B_deg, H_m) : NormalLine();
}

void FourierRowBuilder::build(std::span<const double> B_deg, std::span<const double> H_m,
                              std::span<FourierRow> rows, std::span<FourierRow> mirrors) const {
  const Prepared& p = *prepared_;
  const int N = p.N;
  const auto size = static_cast<std::size_t>(N) + 1;
  const SeriesMask series = p.request.series;
  constexpr std::size_t chunk_rows = pass_groups * legendre_lanes;
  // Working memory kept by each thread from call to call: the radial factors (every entry
  // is written before it is read) and a row that receives the lanes without a row.
  thread_local std::vector<double> q;
  thread_local FourierRow spare;
  q.resize(size * chunk_rows);
  for (int j = 0; j < series_count; ++j)
    if (summed_mask & series_bit(j)) spare.A[j].resize(size), spare.B[j].resize(size);
  const auto same_bits = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  const bool mirrored = !mirrors.empty();
  // Up to pass_groups lane groups of rows share one pass; a lane without a row repeats the
  // last row of its group.
  for (std::size_t first = 0; first < rows.size(); first += chunk_rows) {
    const std::size_t count = std::min(chunk_rows, rows.size() - first);
    const int groups = static_cast<int>((count + legendre_lanes - 1) / legendre_lanes);
    alignas(64) double t[chunk_rows]{}, u[chunk_rows]{};
    alignas(64) double t_m[chunk_rows]{}, u_m[chunk_rows]{};
    bool any_pole = false;
    // Whether every mirror is the exact image of its row (same radius, t negated).
    bool symmetric = mirrored;
    for (std::size_t i = 0; i < static_cast<std::size_t>(groups) * legendre_lanes; ++i) {
      const std::size_t g0 = i / legendre_lanes * legendre_lanes;
      const std::size_t last = std::min(count, g0 + legendre_lanes) - 1;
      const std::size_t k = first + std::min(i, last);
      if (i <= last) {
        FourierRow& row = rows[k];
        prepare_row(B_deg[k], H_m[k], row);
        row.pole = lane_arguments(row.phi_deg, t[i], u[i]);
        any_pole = any_pole || row.pole;
        if (mirrored) {
          FourierRow& image = mirrors[k];
          prepare_row(-B_deg[k], H_m[k], image);
          image.pole = lane_arguments(image.phi_deg, t_m[i], u_m[i]);
          symmetric = symmetric && same_bits(image.r, row.r) && same_bits(t_m[i], -t[i]) &&
                      same_bits(u_m[i], u[i]) && image.pole == row.pole;
        }
      } else {
        t[i] = t[last], u[i] = u[last];
        t_m[i] = t_m[last], u_m[i] = u_m[last];
      }
      radial_factors(p.ellipsoid.a, rows[k].r, N, static_cast<int>(i % legendre_lanes),
                     q.data() + g0 * size);
    }
    // The sums the series need, formed by the cheapest pass that holds them.
    SeriesMask need = sums_needed(series, false);
    if (any_pole) need |= sums_needed(series, true);
    const int kind = need != 0 ? pass_kind(need) : -1;
    const SeriesMask sums = kind >= 0 ? pass_sums[kind] : 0;
    const SeriesMask held = series | sums;
    const auto hold = [&](FourierRow& row) {
      row.series = held;
      row.orders.fill(0);
      for (int j = 0; j < series_count; ++j) {
        if (!(held & series_bit(j))) continue;
        row.orders[j] = p.orders(j);
        row.A[j].assign(static_cast<std::size_t>(row.orders[j]), 0.0);
        row.B[j].assign(static_cast<std::size_t>(row.orders[j]), 0.0);
      }
    };
    for (std::size_t l = 0; l < count; ++l) {
      hold(rows[first + l]);
      if (symmetric) hold(mirrors[first + l]);
    }
    if (kind >= 0) {
      const int K = std::popcount(sums);
      double* out[pass_groups * out_stride];
      double* mirror_out[pass_groups * out_stride];
      for (std::size_t i = 0; i < static_cast<std::size_t>(groups) * legendre_lanes; ++i) {
        FourierRow& row = i < count ? rows[first + i] : spare;
        FourierRow& image = i < count && symmetric ? mirrors[first + i] : spare;
        const std::size_t g = i / legendre_lanes, l = i % legendre_lanes;
        for (int s = 0, j = 0; s < series_count; ++s) {
          if (!(sums & series_bit(s))) continue;
          const std::size_t at = g * out_stride + 2 * (l * K + j);
          out[at] = row.A[s].data();
          out[at + 1] = row.B[s].data();
          mirror_out[at] = image.A[s].data();
          mirror_out[at + 1] = image.B[s].data();
          ++j;
        }
      }
      passes[symmetric ? 1 : 0][kind](*p.tables, p.cs.data(), q.data(), t, u, groups, out,
                                      mirror_out);
    }
    const auto finish = [&](std::span<FourierRow> group, const double* q_g, const double* t_l,
                            const double* u_l) {
      for (std::size_t l = 0; l < group.size(); ++l) {
        FourierRow& row = group[l];
        if (p.zero_degree) {
          // Degree 0: q = 1, Pbar = 1, radial weights 1 and 1 x 2.
          if (held & T_) row.A[series_T][0] += p.degree0;
          if (held & r1_) row.A[series_radial1][0] += p.degree0;
          if (held & r2_) row.A[series_radial2][0] += p.degree0 + p.degree0;
        }
        complete_row(row, t_l[l], u_l[l]);
      }
      if (series & series_bit(series_topography)) build_topography(group);
      if (series & series_bit(series_load)) build_load(group);
      if (series & variance_mask) build_variances(group, q_g, t_l, u_l);
    };
    for (std::size_t g0 = 0; g0 < count; g0 += legendre_lanes) {
      const std::size_t n = std::min<std::size_t>(legendre_lanes, count - g0);
      finish(rows.subspan(first + g0, n), q.data() + g0 * size, t + g0, u + g0);
      if (symmetric)
        finish(mirrors.subspan(first + g0, n), q.data() + g0 * size, t_m + g0, u_m + g0);
    }
    if (mirrored && !symmetric) {
      std::vector<double> south(count);
      for (std::size_t l = 0; l < count; ++l) south[l] = -B_deg[first + l];
      build(south, H_m.subspan(first, count), mirrors.subspan(first, count));
    }
  }
}

void FourierRowBuilder::build_variances(std::span<FourierRow> rows, const double* q,
                                        const double* t, const double* u) const {
  const Prepared& p = *prepared_;
  const int N = p.N;
  const auto size = static_cast<std::size_t>(N) + 1;
  const SeriesMask series = p.request.series & variance_mask;
  // P_m, Q_m of every lane and variance series; the lanes of rows[k] for k < rows.size().
  thread_local std::vector<double> sums;
  sums.resize(2 * legendre_lanes * variance_series * size);
  double* out[2 * legendre_lanes * variance_series];
  for (int i = 0; i < 2 * legendre_lanes * variance_series; ++i) out[i] = sums.data() + i * size;
  variance_pass(*p.tables, p.var.data(), q, t, u, series, out);
  for (std::size_t l = 0; l < rows.size(); ++l) {
    FourierRow& row = rows[l];
    for (int v = 0; v < variance_series; ++v) {
      const int s = first_variance_series + v;
      if (!(series & series_bit(s))) continue;
      const double* P = out[2 * (l * variance_series + v)];
      const double* Q = out[2 * (l * variance_series + v) + 1];
      const double sign = sine_type(s) ? -1.0 : 1.0;
      // sum_m P cos^2 + Q sin^2 = sum_m (P + Q)/2 + (P - Q)/2 cos(2 m lambda).
      std::vector<double>& A = row.A[s];
      double mean = 0;
      for (int m = 0; m <= N; ++m) {
        mean += 0.5 * (P[m] + Q[m]);
        A[2 * static_cast<std::size_t>(m)] += sign * (0.5 * (P[m] - Q[m]));
      }
      A[0] += mean;
    }
  }
}

namespace {

// Series `series` of the rows from the order-major coefficients `cs` of degree
// tables.degree(), without a radial factor, in the geodetic or the geocentric latitude.
void surface_pass(const ColumnTables& tables, const double* cs, std::span<FourierRow> rows,
                  int series, bool geodetic) {
  const auto size = static_cast<std::size_t>(tables.degree()) + 1;
  thread_local std::vector<double> ones;
  thread_local std::vector<double> spare_A, spare_B;
  ones.assign(size * legendre_lanes, 1.0);
  spare_A.resize(size);
  spare_B.resize(size);
  alignas(64) double t[legendre_lanes], u[legendre_lanes];
  double* out[2 * legendre_lanes];
  for (std::size_t l = 0; l < legendre_lanes; ++l) {
    const std::size_t k = std::min(l, rows.size() - 1);
    lane_arguments(geodetic ? rows[k].B_deg : rows[k].phi_deg, t[l], u[l]);
    out[2 * l] = l < rows.size() ? rows[k].A[series].data() : spare_A.data();
    out[2 * l + 1] = l < rows.size() ? rows[k].B[series].data() : spare_B.data();
  }
  lumped_pass_surface(tables, cs, ones.data(), t, u, out);
}

}  // namespace

void FourierRowBuilder::build_topography(std::span<FourierRow> rows) const {
  // Surface harmonics of the geodetic latitude: no radial factor, degrees from 0. The
  // topography models were made by harmonic analysis of grids of heights in geodetic
  // coordinates taken as spherical ones (DTM2006.0: Pavlis, Factor & Holmes 2007; Earth2014:
  // Hirt & Rexer 2015), so their synthesis takes the geodetic latitude.
  const Prepared& p = *prepared_;
  surface_pass(*p.topo_tables, p.topo_cs.data(), rows, series_topography, true);
}

void FourierRowBuilder::build_load(std::span<FourierRow> rows) const {
  // Surface harmonics of the geocentric latitude on the sphere of radius a: no radial factor.
  const Prepared& p = *prepared_;
  surface_pass(*p.tables, p.load_cs.data(), rows, series_load, false);
}

int series_orders(const FourierRow& row, int j) {
  return j < row_series ? row.N + 1 : row.orders[j];
}

void evaluate_row_direct(const FourierRow& row, double lambda_deg,
                         std::array<double, series_count>& S, SeriesMask wanted) {
  const SeriesMask series = row.series & wanted;
  int M = 0;
  for (int j = 0; j < series_count; ++j)
    if (series & series_bit(j)) M = std::max(M, series_orders(row, j) - 1);
  thread_local std::vector<double> c, s;
  c.resize(static_cast<std::size_t>(M) + 1);
  s.resize(static_cast<std::size_t>(M) + 1);
  for (int m = 0; m <= M; ++m) {
    c[m] = std::cos((m * lambda_deg) * RAD);
    s[m] = std::sin((m * lambda_deg) * RAD);
  }
  for (int j = 0; j < series_count; ++j) {
    if (!(series & series_bit(j))) continue;
    const double* A = row.A[j].data();
    const double* B = row.B[j].data();
    double sum = 0;
    for (int m = 0, orders = series_orders(row, j); m < orders; ++m)
      sum = sum + ((A[m] * c[m]) + (B[m] * s[m]));
    S[j] = sum;
  }
}

FieldAtPoint row_field(const FourierRow& row) {
  FieldAtPoint f;
  const double r = row.r;
  f.GM_r = row.GM / r;
  f.GM_r2 = row.GM / (r * r);
  f.GM_r3 = row.GM / ipow(r, 3);
  f.gamma = row.gamma;
  f.pole = row.pole;
  f.ref = &row.ref;
  f.zeta_offset = row.ref.zeta_offset;
  f.anomaly_offset = row.ref.anomaly_offset;
  return f;
}

void set_series(FieldAtPoint& f, const std::array<double, series_count>& S) {
  f.series = S.data();
  f.stride = 1;
}

}  // namespace quendrill
