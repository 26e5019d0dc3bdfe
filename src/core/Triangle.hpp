// Coefficients and Legendre functions of degree n and order m (0 <= m <= n) in flat
// triangle arrays, degree-major with the orders ascending.
//
// Sizes and indices are formed in 64-bit arithmetic from the int degrees, so that no degree
// an int can hold overflows on the way (the largest, 2^31 - 1, gives a size of about
// 4.6e18 entries, which no allocation will grant: the caller's std::bad_alloc or its own
// plausibility check refuses it, not a wrapped-around small size).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendrill {

static_assert(sizeof(std::size_t) >= sizeof(std::int64_t), "triangle sizes need 64 bits");

// Index of (n,m) in the coefficient arrays C and S: n(n+1)/2 + m (slot 0 is degree 0).
constexpr std::size_t cnm_index(int n, int m) {
  const std::int64_t N = n;
  return static_cast<std::size_t>(N * (N + 1) / 2 + m);
}
// Index of (n,m) in the console program's Legendre arrays PNM, DPT1, DPT2, one further on
// than in the coefficient arrays (their slot 0 is unused).
constexpr std::size_t pnm_index(int n, int m) { return cnm_index(n, m) + 1; }
// Entries of a triangle array of the console program for degree N, (N+2)^2, plus the
// unused slot 0.
constexpr std::size_t triangle_alloc(int N) {
  const std::int64_t n = std::int64_t{N} + 2;
  return static_cast<std::size_t>(n * n + 1);
}

}  // namespace quendrill
