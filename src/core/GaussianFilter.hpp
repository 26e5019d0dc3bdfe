// The Gaussian (Jekeli 1981) smoothing of a field by its coefficients: C(n,m), S(n,m)
// multiplied by W_n, the Legendre coefficients of the averaging function
//   W(gamma) = (b / 2 pi) exp(-b (1 - cos gamma)) / (1 - exp(-2b)),  b = ln 2 / (1 - cos(r/a)),
// which falls to half its value at the distance r on the sphere of radius a (Jekeli 1981,
// Alternative methods to smooth the Earth's gravity field, Ohio State Univ. Rep. 327; Wahr,
// Molenaar & Bryan 1998, eqs. 30-34). The weights are
//   W_n = b/(1 - e^-2b) int_-1^1 exp(-b (1 - x)) P_n(x) dx = 2 b e^-b i_n(b) / (1 - e^-2b),
// i_n the modified spherical Bessel functions, and satisfy
//   W_0 = 1, W_1 = (1 + e^-2b)/(1 - e^-2b) - 1/b, W_{n+1} = -(2n+1)/b W_n + W_{n-1}.
// Run upwards this recursion (Wahr et al. eqs. 32-34) breaks down: i_n is its decreasing
// (minimal) solution and rounding errors grow like the other, increasing one, about as
// exp(n^2/b) (for r = 100 km the weights leave [0, 1] near degree 40). It is run downwards
// instead (Miller's algorithm: from zero far above the highest degree, normalized by
// W_0 = 1), where it is stable at every degree.
#pragma once

#include <vector>

#include "core/ReducedModel.hpp"

namespace quendrill {

// b = ln 2 / (1 - cos(r/a)) of the half-value distance r (m) on the sphere of radius a (m).
double gaussian_b(double radius_m, double a_m);

// W_0 ... W_N of the half-value distance r on the sphere of radius a.
std::vector<double> gaussian_weights(double radius_m, double a_m, int N);

// C(n,m), S(n,m) (and their standard deviations) of degrees 0 ... max_degree times W_n.
void apply_degree_weights(ReducedModel& model, const std::vector<double>& W);

}  // namespace quendrill
