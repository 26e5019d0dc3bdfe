// The coefficients of Belikov's recursion and of the derivative formulas for degree N
// (core/BelikovRecursion.hpp), tabled once: a recursion that reads them gives the same
// values, bit for bit, as BELPNMDT, which computes them on the fly.
#pragma once

#include <span>
#include <vector>

#include "core/LargeArrays.hpp"

namespace quendrill {

struct LegendreTables {
  explicit LegendreTables(int N);

  int N;
  // Order 0 of degree n: Pbar(n,0) = ((a t) Pbar(n-1,0)) - (((b u) 0.5) Pbar(n-1,1)).
  std::vector<double> a, b;  // [n]
  // Orders m >= 1 of degree n, at the Legendre index n(n+1)/2 + m + 1 (0 for m = 0):
  // Pbar(n,m) = (((c1 t) Pbar(n-1,m)) - ((c2 u) Pbar(n-1,m+1))) + ((c3 u) Pbar(n-1,m-1)).
  std::span<const double> c1, c2, c3;
  // Derivatives of degree n >= 2 from the functions of the same degree:
  //   dP(n,0) = -(d10 P(n,0+1))            d2P(n,0) = (d20a P(n,0)) + (d20b P(n,2))
  //   dP(n,1) = (d11a P(n,0)) - (d11b P(n,2)) d2P(n,1) = (d21a P(n,1)) + (d21b P(n,3))
  std::vector<double> d10, d20a, d20b, d11a, d11b, d21a, d21b;  // [n]
  // m >= 2, at the Legendre index of (n,m):
  //   dP(n,m) = (e1 P(n,m-1)) - (e2 P(n,m+1))
  //   d2P(n,m) = ((h1 P(n,m-2)) + (h2 P(n,m))) + (h3 P(n,m+2))
  std::span<const double> e1, e2, h1, h2, h3;

 private:
  // The eight tables by the Legendre index, up to (N,N), one after the other.
  PageArray triangles_;
};

}  // namespace quendrill
