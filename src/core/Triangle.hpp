// Coefficients and Legendre functions of degree n and order m (0 <= m <= n) in flat
// triangle arrays, degree-major with the orders ascending.
#pragma once

#include <cstddef>

namespace quendrill {

// Index of (n,m) in the coefficient arrays C and S: n(n+1)/2 + m (slot 0 is degree 0).
constexpr std::size_t cnm_index(int n, int m) {
  return static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2 +
         static_cast<std::size_t>(m);
}
// Index of (n,m) in the console program's Legendre arrays PNM, DPT1, DPT2, one further on
// than in the coefficient arrays (their slot 0 is unused).
constexpr std::size_t pnm_index(int n, int m) { return cnm_index(n, m) + 1; }
// Entries of a triangle array of the console program for degree N, (N+2)^2, plus the
// unused slot 0.
constexpr std::size_t triangle_alloc(int N) {
  return static_cast<std::size_t>(N + 2) * static_cast<std::size_t>(N + 2) + 1;
}

}  // namespace quendrill
