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
#include "core/Triangle.hpp"
#include "engine/LumpedSums.hpp"
#include "engine/StableLegendre.hpp"

namespace quendrill {

namespace {

// One Legendre pass for legendre_lanes rows, compiled for several instruction sets (the
// arithmetic is the same in each: no fused multiply-add, lanes independent).
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void lumped_pass(
    const ColumnTables& tab, const double* cs, const double* q, const double* t_lanes,
    const double* u_lanes, double* const* out) {
  Lanes t, u;
  std::memcpy(&t, t_lanes, sizeof t);
  std::memcpy(&u, u_lanes, sizeof u);
  LumpedSums sums{tab, cs, q, out};
  legendre_sweep(tab, t, u, sums);
}

// The east series of a row from its summed series.
void complete_row(FourierRow& row, double t, double u) {
  auto& A = row.A;
  auto& B = row.B;
  for (int m = 0; m <= row.N; ++m) {
    if (row.pole) {
      A[series_east1][m] = B[series_east1][m] = 0;
      A[series_east2][m] = ((A[series_radial1][m] + A[series_radial1][m]) - A[series_radial2][m]) -
                           A[series_theta2][m];
      B[series_east2][m] = ((B[series_radial1][m] + B[series_radial1][m]) - B[series_radial2][m]) -
                           B[series_theta2][m];
    } else {
      const double mm = static_cast<double>(m) * m;
      A[series_east1][m] = (m * B[series_T][m]) / u;
      B[series_east1][m] = -(m * A[series_T][m]) / u;
      A[series_east2][m] = ((t * A[series_theta1][m]) - ((mm * A[series_T][m]) / u)) / u;
      B[series_east2][m] = ((t * B[series_theta1][m]) - ((mm * B[series_T][m]) / u)) / u;
    }
  }
  if (row.pole && row.N >= 1) {
    // Pbar(n,1)/u tends to sign(t) dPbar(n,1)/dtheta at the pole.
    A[series_east1][1] = t * B[series_theta1][1];
    B[series_east1][1] = -(t * A[series_theta1][1]);
  }
}

}  // namespace

struct FourierRowBuilder::Prepared {
  int N = 0;
  Ellipsoid ellipsoid;
  std::unique_ptr<NormalGravityField> normal;
  std::shared_ptr<const ColumnTables> tables;
  std::vector<double> cs;  // (C, S) of (n,m) at 2 (column_start(m) + n - m), 0 below degree 2
};

FourierRowBuilder::FourierRowBuilder(const ReducedModel& model)
    : prepared_(std::make_unique<Prepared>()) {
  Prepared& p = *prepared_;
  p.N = std::max(model.max_degree, 0);
  p.ellipsoid = model.ellipsoid;
  p.normal = std::make_unique<NormalGravityField>(model.ellipsoid);
  p.tables = ColumnTables::of_degree(p.N);
  p.cs = order_major_coefficients(model, *p.tables);
}

std::vector<double> order_major_coefficients(const ReducedModel& model, const ColumnTables& tab) {
  const int N = tab.degree();
  std::vector<double> cs(2 * tab.size(), 0.0);
  for (int m = 0; m <= N; ++m) {
    double* column = cs.data() + 2 * tab.column_start(m);
    for (int n = std::max(m, 2); n <= N; ++n) {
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

void FourierRowBuilder::build(double B_deg, double H_m, FourierRow& row) const {
  build(std::span<const double>(&B_deg, 1), std::span<const double>(&H_m, 1),
        std::span<FourierRow>(&row, 1));
}

void FourierRowBuilder::build(std::span<const double> B_deg, std::span<const double> H_m,
                              std::span<FourierRow> rows) const {
  const Prepared& p = *prepared_;
  const int N = p.N;
  const auto size = static_cast<std::size_t>(N) + 1;
  // Working memory kept by each thread from call to call: the radial factors (every entry
  // is written before it is read) and a row that receives the lanes without a row.
  thread_local std::vector<double> q;
  thread_local FourierRow spare;
  q.resize(size * legendre_lanes);
  for (int j = 0; j < summed_series; ++j) spare.A[j].resize(size), spare.B[j].resize(size);
  for (std::size_t first = 0; first < rows.size(); first += legendre_lanes) {
    const std::size_t count = std::min<std::size_t>(legendre_lanes, rows.size() - first);
    alignas(64) double t[legendre_lanes], u[legendre_lanes];
    double* out[2 * legendre_lanes * summed_series];
    for (std::size_t l = 0; l < legendre_lanes; ++l) {
      const std::size_t k = first + std::min(l, count - 1);
      FourierRow& row = l < count ? rows[k] : spare;
      if (l < count) {
        row.N = N;
        for (int j = 0; j < row_series; ++j) row.A[j].assign(size, 0.0), row.B[j].assign(size, 0.0);
        const Geodetic point{B_deg[k], 0.0, H_m[k]};
        const Geocentric geocentric = to_geocentric(p.ellipsoid, point);
        row.B_deg = B_deg[k];
        row.H = H_m[k];
        row.r = geocentric.r_m;
        row.phi_deg = geocentric.lat_deg;
        row.gamma = p.normal->at(point).gamma;
        row.GM = p.ellipsoid.GM;
      }
      const FourierRow& src = rows[k];
      const bool pole = lane_arguments(src.phi_deg, t[l], u[l]);
      if (l < count) row.pole = pole;
      radial_factors(p.ellipsoid.a, src.r, N, static_cast<int>(l), q.data());
      for (int j = 0; j < summed_series; ++j) {
        out[2 * (l * summed_series + j)] = row.A[j].data();
        out[2 * (l * summed_series + j) + 1] = row.B[j].data();
      }
    }
    lumped_pass(*p.tables, p.cs.data(), q.data(), t, u, out);
    for (std::size_t l = 0; l < count; ++l) complete_row(rows[first + l], t[l], u[l]);
  }
}

void evaluate_row_direct(const FourierRow& row, double lambda_deg,
                         std::array<double, row_series>& S) {
  S.fill(0.0);
  for (int m = 0; m <= row.N; ++m) {
    const double cm = std::cos((m * lambda_deg) * RAD);
    const double sm = std::sin((m * lambda_deg) * RAD);
    for (int j = 0; j < row_series; ++j) S[j] = S[j] + ((row.A[j][m] * cm) + (row.B[j][m] * sm));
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
  return f;
}

void set_series(FieldAtPoint& f, const std::array<double, row_series>& S) {
  f.T0 = S[series_T];
  f.radial1 = S[series_radial1];
  f.radial2 = S[series_radial2];
  f.theta1 = S[series_theta1];
  f.theta2 = S[series_theta2];
  f.east1 = S[series_east1];
  f.east2 = S[series_east2];
}

}  // namespace quendrill
