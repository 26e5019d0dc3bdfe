// One parallel of a model: points that share the geodetic latitude and the height share
// the radius r, the geocentric latitude and normal gravity, and every element along the
// parallel is a combination of a few Fourier series in the longitude,
//   S_j(lambda) = sum_{m=0..N} ( A_j[m] cos(m lambda) + B_j[m] sin(m lambda) ),
// whose coefficients ("lumped coefficients" per order) hold all sums over the degree.
// Building a row costs one Legendre pass, O(N^2); each point of the row then costs O(N)
// by direct summation, and a whole row of equally spaced longitudes can be evaluated by
// FFT or by a recurrence in the longitude.
#pragma once

#include <array>
#include <vector>

#include "CoreTypes.hpp"

namespace quendrill {

// Number of Fourier series per row.
inline constexpr int row_series = 8;

struct FourierRow {
  int N = 0;  // highest order m
  // A[j][m], B[j][m] for m = 0..N
  std::array<std::vector<double>, row_series> A, B;
  // What the conversion to elements needs (set by the row builder): geodetic latitude,
  // height, geocentric radius and latitude, normal gravity.
  double B_deg = 0, H = 0, r = 0, phi_deg = 0, gamma = 0;
};

// S_j(lambda) for j = 0..row_series-1 by direct summation (a reference for faster
// evaluations of whole rows).
void evaluate_row_direct(const FourierRow& row, double lambda_deg,
                         std::array<double, row_series>& S);

// The nine elements (as GVM of the synthesis, with GVM[9] the sum of 6, 7 and 8) at the
// longitude lambda of the row from the series values S_j(lambda).
void row_elements(const FourierRow& row, const std::array<double, row_series>& S, GvmVector& GVM);

}  // namespace quendrill
