// One parallel of a model: points that share the geodetic latitude and the height share
// the radius r, the geocentric latitude and normal gravity, and every element along the
// parallel is a combination of a few Fourier series in the longitude,
//   S_j(lambda) = sum_{m=0..N} ( A_j[m] cos(m lambda) + B_j[m] sin(m lambda) ),
// whose coefficients ("lumped coefficients" per order) hold all sums over the degree.
// Building a row costs one Legendre pass, O(N^2); each point of the row then costs O(N)
// by direct summation, and a whole row of equally spaced longitudes can be evaluated by
// FFT or by a recurrence in the longitude.
//
// With q_n = (a/r)^n, t = sin(phi), u = cos(phi) (phi the geocentric latitude, theta =
// 90 deg - phi the colatitude) and Pbar, dPbar, d2Pbar the fully normalized Legendre
// functions of t with their colatitude derivatives, the series of a row are (n from 2):
//   series_T        A = sum_n q_n C(n,m) Pbar(n,m)            T = (GM/r) S
//   series_radial1  A = sum_n q_n (n+1) C(n,m) Pbar(n,m)      dT/dr = -(GM/r^2) S
//   series_radial2  A = sum_n q_n (n+1)(n+2) C(n,m) Pbar(n,m) d2T/dr2 = (GM/r^3) S
//   series_theta1   A = sum_n q_n C(n,m) dPbar(n,m)           dT/dtheta = (GM/r) S
//   series_theta2   A = sum_n q_n C(n,m) d2Pbar(n,m)          d2T/dtheta2 = (GM/r) S
//   series_east1    A = m B_T[m] / u, B = -m A_T[m] / u       (1/u) dT/dlambda = (GM/r) S
//   series_east2    A = (t A_theta1[m] - m^2 A_T[m] / u) / u  (1/u^2) d2T/dlambda2
//                                                             + (t/u) dT/dtheta = (GM/r) S
// and B the same with S(n,m) in place of C(n,m). At a pole (cos phi below pole_cos_phi:
// t = +-1, u = 0) the two east series hold their limits: series_east1 along the meridian
// lambda, A[1] = sign(t) B_theta1[1], B[1] = -sign(t) A_theta1[1], 0 for the other orders;
// series_east2 from Legendre's equation, A = 2 A_radial1 - A_radial2 - A_theta2.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "core/Elements.hpp"
#include "core/ReducedModel.hpp"

namespace quendrill {

// Number of Fourier series per row.
inline constexpr int row_series = 7;
enum RowSeries : int {
  series_T = 0,
  series_radial1 = 1,
  series_radial2 = 2,
  series_theta1 = 3,
  series_theta2 = 4,
  series_east1 = 5,
  series_east2 = 6,
};

struct FourierRow {
  int N = 0;  // highest order m
  // A[j][m], B[j][m] for m = 0..N
  std::array<std::vector<double>, row_series> A, B;
  // What the conversion to elements needs (set by the row builder): geodetic latitude,
  // height, geocentric radius and latitude, normal gravity.
  double B_deg = 0, H = 0, r = 0, phi_deg = 0, gamma = 0;
  double GM = 0;      // of the normal ellipsoid, m^3/s^2
  bool pole = false;  // cos phi below pole_cos_phi: the east series hold their limits
};

// S_j(lambda) for j = 0..row_series-1 by direct summation (a reference for faster
// evaluations of whole rows): m ascending, cos and sin of (m lambda) from the library.
void evaluate_row_direct(const FourierRow& row, double lambda_deg,
                         std::array<double, row_series>& S);

// What the element formulas read along the row: row_field() gives what the whole row
// shares (radius, normal gravity), set_series() the series values S_j(lambda) at one
// longitude.
FieldAtPoint row_field(const FourierRow& row);
void set_series(FieldAtPoint& field, const std::array<double, row_series>& S);

// Builds rows of one reduced model. The constructor prepares the model in the order of the
// Legendre recursion (O(N^2), about the cost of one row); build is const and may be called
// from several threads at once. Rows are built up to legendre_lanes (8) at a time in one
// Legendre pass, which costs about as much for one row as for eight: build rows in groups
// of eight. A row does not depend on the other rows built with it (bit for bit).
// The builder keeps its own copy of the coefficients; the model may go after construction.
class FourierRowBuilder {
 public:
  explicit FourierRowBuilder(const ReducedModel& model);
  ~FourierRowBuilder();
  FourierRowBuilder(FourierRowBuilder&&) noexcept;
  FourierRowBuilder& operator=(FourierRowBuilder&&) noexcept;

  int max_degree() const;
  // The row of geodetic latitude B_deg (degrees, -90..90) and height H_m (metres).
  void build(double B_deg, double H_m, FourierRow& row) const;
  // rows[k] for (B_deg[k], H_m[k]); the three spans have the same length.
  void build(std::span<const double> B_deg, std::span<const double> H_m,
             std::span<FourierRow> rows) const;

 private:
  struct Prepared;
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace quendrill
