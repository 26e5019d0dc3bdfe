// One parallel of a model: points that share the geodetic latitude and the height share
// the radius r, the geocentric latitude and the normal field, and every element along the
// parallel is a combination of a few Fourier series in the longitude,
//   S_j(lambda) = sum_m ( A_j[m] cos(m lambda) + B_j[m] sin(m lambda) ),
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
//   series_radial_theta1  A = sum_n q_n (n+1) C(n,m) dPbar(n,m)   d2T/drdtheta = -(GM/r^2) S
//   series_east_radial1   A = m B_radial1[m]/u, B = -m A_radial1[m]/u
//                                                         (1/u) d2T/drdlambda = -(GM/r^2) S
//   series_xy       A = (m/u)(-B_theta1[m] + (t/u) B_T[m]), B = (m/u)(A_theta1[m] - (t/u)
//                   A_T[m])                                   T_xy = (GM/r^3) S
// and B the same with S(n,m) in place of C(n,m). With --zero-degree the degree-0 term
// dC00 = C00 GM_model/GM - 1 enters A[0] of T, radial1 (x1) and radial2 (x2).
// At a pole (cos phi below pole_cos_phi: t = +-1, u = 0) the east series hold their limits
// along the meridian lambda: east1 A[1] = sign(t) B_theta1[1], B[1] = -sign(t) A_theta1[1];
// east_radial1 the same from radial_theta1; xy only at m = 2, A[2] = -sign(t) B_theta2[2],
// B[2] = sign(t) A_theta2[2]; 0 for the other orders; series_east2 from Legendre's
// equation, A = 2 A_radial1 - A_radial2 - A_theta2.
//
// Beyond the model's series a row may hold the heights of a topography model (surface
// spherical harmonics in the geodetic latitude, no radial factor) and the variances of the
// commission errors (cosine series in 2 m lambda, orders up to 2N).
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "core/Elements.hpp"
#include "core/FieldAtPoint.hpp"
#include "core/ReducedModel.hpp"

namespace quendrill {

// The series of the console program's nine elements: every row holds them.
inline constexpr int row_series = 7;

struct FourierRow {
  int N = 0;  // highest order m of the model's series
  // The series the row holds, and the number of orders of each series it holds (N + 1 for
  // the model's series). A row from the builder holds the series of its request and the
  // sums they were derived from; the other entries of A and B mean nothing.
  SeriesMask series = console_series;
  std::array<int, series_count> orders{};
  // A[j][m], B[j][m] for m < orders[j]
  std::array<std::vector<double>, series_count> A, B;
  // What the conversion to elements needs (set by the row builder): geodetic latitude,
  // height, geocentric radius and latitude, normal gravity.
  double B_deg = 0, H = 0, r = 0, phi_deg = 0, gamma = 0;
  double GM = 0;      // of the normal ellipsoid, m^3/s^2
  bool pole = false;  // cos phi below pole_cos_phi: the east series hold their limits
  RowReference ref;   // the normal field and the reference system's terms
};

// What to build into a row: the series and the needs of the elements (ElementNeeds: the
// normal line, the topography). A row pays for what its series need: values alone, or
// first or second derivatives of the Legendre functions.
struct RowRequest {
  SeriesMask series = console_series;
  unsigned needs = needs_nothing;
};
// The request of a list of elements.
RowRequest row_request(std::span<const Element> elements);

// S_j(lambda) for the series the row holds and `wanted` names, by direct summation (a
// reference for faster evaluations of whole rows): m ascending, cos and sin of (m lambda)
// from the library. The other entries of S are left as they are.
void evaluate_row_direct(const FourierRow& row, double lambda_deg,
                         std::array<double, series_count>& S, SeriesMask wanted = ~SeriesMask{0});
// The number of orders of series j in the row: N + 1 for the first row_series (a row made
// by hand may leave their `orders` at 0), orders[j] for the others.
int series_orders(const FourierRow& row, int j);

// What the element formulas read along the row: row_field() gives what the whole row
// shares (radius, normal field; it points to row.ref), set_series() the series values
// S_j(lambda) at one longitude (the field points to S: keep it while using the field).
FieldAtPoint row_field(const FourierRow& row);
void set_series(FieldAtPoint& field, const std::array<double, series_count>& S);

// Rows that build() makes together: legendre_lanes (8) rows share one Legendre recursion
// (one per vector lane), and four such groups share the sweep over the coefficients, whose
// recursion coefficients and model terms are then read from memory once for 32 rows
// (at degree 2190 they fill 77 MB), two groups side by side for the values alone.
inline constexpr int rows_per_pass = 32;

// Builds rows of one reduced model. The constructor prepares the model in the order of the
// Legendre recursion (O(N^2), about the cost of one row); build is const and may be called
// from several threads at once. A pass costs about as much for one row as for eight, and
// for 32 rows less than four times as much as for eight: build rows in groups of
// rows_per_pass. A row does not depend on the other rows built with it (bit for bit).
// The builder keeps its own copy of the coefficients; the model may go after construction.
class ThreadPool;

class FourierRowBuilder {
 public:
  // Rows of `model`; `topography` (optional) gives the heights of series_topography;
  // `pool` (optional): the threads that share the preparation.
  explicit FourierRowBuilder(const ReducedModel& model, RowRequest request = {},
                             const ReducedModel* topography = nullptr, ThreadPool* pool = nullptr);
  ~FourierRowBuilder();
  FourierRowBuilder(FourierRowBuilder&&) noexcept;
  FourierRowBuilder& operator=(FourierRowBuilder&&) noexcept;

  int max_degree() const;
  // The highest order of any series the rows hold.
  int max_order() const;
  const RowRequest& request() const;
  // The row of geodetic latitude B_deg (degrees, -90..90) and height H_m (metres), with
  // the series and needs of the builder's request.
  void build(double B_deg, double H_m, FourierRow& row) const;
  // rows[k] for (B_deg[k], H_m[k]); the three spans have the same length.
  void build(std::span<const double> B_deg, std::span<const double> H_m,
             std::span<FourierRow> rows) const;
  // The same, and mirrors[k] for (-B_deg[k], H_m[k]) (the same length as rows): the rows at
  // -phi share the Legendre pass of those at phi, and have the same bits as when built
  // alone (a parallel whose radius or arguments are not the exact image of its mirror's is
  // built in a pass of its own).
  void build(std::span<const double> B_deg, std::span<const double> H_m, std::span<FourierRow> rows,
             std::span<FourierRow> mirrors) const;

 private:
  void prepare_row(double B_deg, double H_m, FourierRow& row) const;
  void build_topography(std::span<FourierRow> rows) const;
  void build_load(std::span<FourierRow> rows) const;
  void build_variances(std::span<FourierRow> rows, const double* q, const double* t,
                       const double* u) const;
  struct Prepared;
  std::unique_ptr<Prepared> prepared_;
};

}  // namespace quendrill
