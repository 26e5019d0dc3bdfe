// Rows of lumped coefficients: for every order m the sums over the degree n of the model's
// coefficients times (a/r)^n, radial weights and the Legendre functions with their
// colatitude derivatives (Sneeuw 1994, Geophys. J. Int. 118:707-716, "lumped
// coefficients"; Holmes & Featherstone 2002, J. Geod. 76:279-299, sec. 4). The Legendre
// functions come order by order from legendre_sweep, several rows (one per lane) in one
// pass, and are summed as they are produced: nothing of size N^2 is stored per row.
#include "engine/FourierRow.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ConsoleSynthesis.hpp"
#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/NormalGravity.hpp"
#include "core/TideSystem.hpp"
#include "core/Triangle.hpp"
#include "engine/LumpedSums.hpp"
#include "engine/StableLegendre.hpp"
#include "engine/VarianceSums.hpp"

namespace quendrill {

namespace {

// One Legendre pass for legendre_lanes rows, compiled for several instruction sets (the
// arithmetic is the same in each: no fused multiply-add, lanes independent).
template <int K>
[[gnu::always_inline]] inline void lumped_pass_of(const ColumnTables& tab, const double* cs,
                                                  const double* q, const double* t_lanes,
                                                  const double* u_lanes, double* const* out) {
  Lanes t, u;
  std::memcpy(&t, t_lanes, sizeof t);
  std::memcpy(&u, u_lanes, sizeof u);
  LumpedSumsOf<K> sums{tab, cs, q, out};
  legendre_sweep(tab, t, u, sums);
}

#define QUENDRILL_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
QUENDRILL_CLONES void lumped_pass(const ColumnTables& tab, const double* cs, const double* q,
                                  const double* t, const double* u, double* const* out) {
  lumped_pass_of<summed_series>(tab, cs, q, t, u, out);
}
QUENDRILL_CLONES void lumped_pass_mixed(const ColumnTables& tab, const double* cs, const double* q,
                                        const double* t, const double* u, double* const* out) {
  lumped_pass_of<6>(tab, cs, q, t, u, out);
}
QUENDRILL_CLONES void lumped_pass_surface(const ColumnTables& tab, const double* cs,
                                          const double* q, const double* t, const double* u,
                                          double* const* out) {
  lumped_pass_of<1>(tab, cs, q, t, u, out);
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

// The series derived per order from the summed ones.
void complete_row(FourierRow& row, double t, double u) {
  auto& A = row.A;
  auto& B = row.B;
  const bool east_radial = (row.series & series_bit(series_east_radial1)) != 0;
  const bool xy = (row.series & series_bit(series_xy)) != 0;
  for (int m = 0; m <= row.N; ++m) {
    if (row.pole) {
      A[series_east1][m] = B[series_east1][m] = 0;
      A[series_east2][m] = ((A[series_radial1][m] + A[series_radial1][m]) - A[series_radial2][m]) -
                           A[series_theta2][m];
      B[series_east2][m] = ((B[series_radial1][m] + B[series_radial1][m]) - B[series_radial2][m]) -
                           B[series_theta2][m];
      if (east_radial) A[series_east_radial1][m] = B[series_east_radial1][m] = 0;
      if (xy) A[series_xy][m] = B[series_xy][m] = 0;
    } else {
      const double mm = static_cast<double>(m) * m;
      A[series_east1][m] = (m * B[series_T][m]) / u;
      B[series_east1][m] = -(m * A[series_T][m]) / u;
      A[series_east2][m] = ((t * A[series_theta1][m]) - ((mm * A[series_T][m]) / u)) / u;
      B[series_east2][m] = ((t * B[series_theta1][m]) - ((mm * B[series_T][m]) / u)) / u;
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
  if (row.pole && row.N >= 1) {
    // Pbar(n,1)/u tends to sign(t) dPbar(n,1)/dtheta at the pole.
    A[series_east1][1] = t * B[series_theta1][1];
    B[series_east1][1] = -(t * A[series_theta1][1]);
    if (east_radial) {
      A[series_east_radial1][1] = t * B[series_radial_theta1][1];
      B[series_east_radial1][1] = -(t * A[series_radial_theta1][1]);
    }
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
  r.series = console_series | series_of(elements);
  r.needs = needs_of(elements);
  // The mixed series of the east and the pole limit of east_radial1 read radial_theta1.
  if (r.series & series_bit(series_east_radial1)) r.series |= series_bit(series_radial_theta1);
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
  // The topography: its degree, tables and coefficients from degree 0.
  int N_topo = -1;
  std::shared_ptr<const ColumnTables> topo_tables;
  std::vector<double> topo_cs;
  // The coefficients' variances, order-major like cs.
  std::vector<double> var;

  int orders(int j) const {
    if (j == series_topography) return N_topo + 1;
    if (j >= first_variance_series) return 2 * N + 1;
    return N + 1;
  }
};

FourierRowBuilder::FourierRowBuilder(const ReducedModel& model, RowRequest request,
                                     const ReducedModel* topography)
    : prepared_(std::make_unique<Prepared>()) {
  Prepared& p = *prepared_;
  p.N = std::max(model.max_degree, 0);
  p.ellipsoid = model.ellipsoid;
  p.request = request;
  p.request.series |= console_series;
  if (topography == nullptr) {
    p.request.series &= ~series_bit(series_topography);
    p.request.needs &= ~static_cast<unsigned>(needs_topography);
  }
  p.normal = std::make_unique<NormalGravityField>(model.ellipsoid);
  p.tables = ColumnTables::of_degree(p.N);
  p.cs = order_major_coefficients(model, *p.tables);
  p.degree0 = model.degree0;
  p.zero_degree = model.zero_degree;
  p.dW = model.zero_degree ? model.dW : 0.0;
  p.tide_direct = model.tide_direct;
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
                                             int n_min) {
  const int N = tab.degree();
  std::vector<double> cs(2 * tab.size(), 0.0);
  for (int m = 0; m <= N; ++m) {
    double* column = cs.data() + 2 * tab.column_start(m);
    for (int n = std::max(m, n_min); n <= N; ++n) {
      column[2 * (n - m)] = model.C[cnm_index(n, m)];
      column[2 * (n - m) + 1] = model.S[cnm_index(n, m)];
    }
  }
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
  const Prepared& p = *prepared_;
  const int N = p.N;
  const auto size = static_cast<std::size_t>(N) + 1;
  const SeriesMask series = p.request.series;
  const bool mixed = (series & series_bit(series_radial_theta1)) != 0;
  const int K = mixed ? 6 : summed_series;
  // Working memory kept by each thread from call to call: the radial factors (every entry
  // is written before it is read) and a row that receives the lanes without a row.
  thread_local std::vector<double> q;
  thread_local FourierRow spare;
  q.resize(size * legendre_lanes);
  for (int j = 0; j < 6; ++j) spare.A[j].resize(size), spare.B[j].resize(size);
  spare.A[series_radial_theta1].resize(size), spare.B[series_radial_theta1].resize(size);
  const int sums[6] = {series_T,      series_radial1, series_radial2,
                       series_theta1, series_theta2,  series_radial_theta1};
  for (std::size_t first = 0; first < rows.size(); first += legendre_lanes) {
    const std::size_t count = std::min<std::size_t>(legendre_lanes, rows.size() - first);
    alignas(64) double t[legendre_lanes], u[legendre_lanes];
    double* out[2 * legendre_lanes * 6];
    for (std::size_t l = 0; l < legendre_lanes; ++l) {
      const std::size_t k = first + std::min(l, count - 1);
      FourierRow& row = l < count ? rows[k] : spare;
      if (l < count) {
        row.N = N;
        row.series = series;
        row.orders.fill(0);
        for (int j = 0; j < series_count; ++j) {
          if (!(series & series_bit(j))) continue;
          row.orders[j] = p.orders(j);
          row.A[j].assign(static_cast<std::size_t>(row.orders[j]), 0.0);
          row.B[j].assign(static_cast<std::size_t>(row.orders[j]), 0.0);
        }
        const Geodetic point{B_deg[k], 0.0, H_m[k]};
        RowReference& ref = row.ref;
        ref.normal = p.normal->field_at(point);
        row.B_deg = B_deg[k];
        row.H = H_m[k];
        row.r = ref.normal.r;
        row.phi_deg = ref.normal.phic_deg;
        row.gamma = ref.normal.gamma;
        row.GM = p.ellipsoid.GM;
        ref.lat_deg = B_deg[k];
        ref.h_m = H_m[k];
        ref.sin_d = std::sin(ref.normal.d);
        ref.cos_d = std::cos(ref.normal.d);
        ref.total_c00 = p.zero_degree ? 0.0 : p.degree0;
        ref.dW = p.dW;
        ref.zeta_tide = p.tide_direct ? permanent_tide_height(B_deg[k]) : 0.0;
        ref.zeta_offset = ref.zeta_tide - (p.dW / ref.normal.gamma);
        ref.anomaly_offset = (2 * p.dW) / ref.normal.r;
        ref.has_line = (p.request.needs & needs_line) != 0;
        ref.line = ref.has_line ? NormalLine(*p.normal, B_deg[k], H_m[k]) : NormalLine();
      }
      const FourierRow& src = rows[k];
      const bool pole = lane_arguments(src.phi_deg, t[l], u[l]);
      if (l < count) row.pole = pole;
      radial_factors(p.ellipsoid.a, src.r, N, static_cast<int>(l), q.data());
      for (int j = 0; j < K; ++j) {
        out[2 * (l * K + j)] = row.A[sums[j]].data();
        out[2 * (l * K + j) + 1] = row.B[sums[j]].data();
      }
    }
    if (mixed) {
      lumped_pass_mixed(*p.tables, p.cs.data(), q.data(), t, u, out);
    } else {
      lumped_pass(*p.tables, p.cs.data(), q.data(), t, u, out);
    }
    for (std::size_t l = 0; l < count; ++l) {
      FourierRow& row = rows[first + l];
      if (p.zero_degree) {
        // Degree 0: q = 1, Pbar = 1, radial weights 1 and 1 x 2.
        row.A[series_T][0] += p.degree0;
        row.A[series_radial1][0] += p.degree0;
        row.A[series_radial2][0] += p.degree0 + p.degree0;
      }
      complete_row(row, t[l], u[l]);
    }
    if (series & series_bit(series_topography)) build_topography(rows.subspan(first, count));
    if (series & variance_mask) build_variances(rows.subspan(first, count), q.data(), t, u);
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

void FourierRowBuilder::build_topography(std::span<FourierRow> rows) const {
  // Surface harmonics of the geodetic latitude: no radial factor, degrees from 0.
  const Prepared& p = *prepared_;
  const auto size = static_cast<std::size_t>(p.N_topo) + 1;
  thread_local std::vector<double> ones;
  thread_local std::vector<double> spare_A, spare_B;
  ones.assign(size * legendre_lanes, 1.0);
  spare_A.resize(size);
  spare_B.resize(size);
  alignas(64) double t[legendre_lanes], u[legendre_lanes];
  double* out[2 * legendre_lanes];
  for (std::size_t l = 0; l < legendre_lanes; ++l) {
    const std::size_t k = std::min(l, rows.size() - 1);
    lane_arguments(rows[k].B_deg, t[l], u[l]);
    out[2 * l] = l < rows.size() ? rows[k].A[series_topography].data() : spare_A.data();
    out[2 * l + 1] = l < rows.size() ? rows[k].B[series_topography].data() : spare_B.data();
  }
  lumped_pass_surface(*p.topo_tables, p.topo_cs.data(), ones.data(), t, u, out);
}

void evaluate_row_direct(const FourierRow& row, double lambda_deg,
                         std::array<double, series_count>& S) {
  int M = row.N;
  for (int j = row_series; j < series_count; ++j)
    if (row.series & series_bit(j)) M = std::max(M, row.orders[j] - 1);
  thread_local std::vector<double> c, s;
  c.resize(static_cast<std::size_t>(M) + 1);
  s.resize(static_cast<std::size_t>(M) + 1);
  for (int m = 0; m <= M; ++m) {
    c[m] = std::cos((m * lambda_deg) * RAD);
    s[m] = std::sin((m * lambda_deg) * RAD);
  }
  for (int j = 0; j < row_series; ++j) S[j] = 0.0;
  for (int m = 0; m <= row.N; ++m) {
    for (int j = 0; j < row_series; ++j)
      S[j] = S[j] + ((row.A[j][m] * c[m]) + (row.B[j][m] * s[m]));
  }
  for (int j = row_series; j < series_count; ++j) {
    if (!(row.series & series_bit(j))) continue;
    double sum = 0;
    for (int m = 0; m < row.orders[j]; ++m)
      sum = sum + ((row.A[j][m] * c[m]) + (row.B[j][m] * s[m]));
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
