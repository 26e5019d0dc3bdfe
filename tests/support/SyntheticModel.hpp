// Synthetic reduced models of any degree with an Earth-like spectrum, for tests and
// benchmarks: the coefficients of degree n are uniformly distributed with the rms of
// Kaula's rule, 1e-5/n^2 (Kaula 1966, Theory of Satellite Geodesy, sec. 1.7), from a fixed
// pseudo-random sequence (splitmix64, Steele, Lea & Flood 2014), so every run and every
// machine gets the same model. Degrees 0 and 1 and the S(n,0) are 0; the normal
// ellipsoid is the program's reference ellipsoid.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

inline ReducedModel make_synthetic_model(int N, std::uint64_t seed = 1) {
  ReducedModel model;
  model.max_degree = N;
  model.ellipsoid = program_ellipsoid();
  model.C.assign(triangle_alloc(N), 0.0);
  model.S.assign(triangle_alloc(N), 0.0);
  std::uint64_t state = seed;
  auto uniform = [&state] {  // in [-1, 1)
    state += 0x9e3779b97f4a7c15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z = z ^ (z >> 31);
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  };
  const double sqrt3 = std::sqrt(3.0);
  for (int n = 2; n <= N; ++n) {
    const double amplitude = sqrt3 * 1e-5 / (static_cast<double>(n) * n);
    for (int m = 0; m <= n; ++m) {
      model.C[cnm_index(n, m)] = amplitude * uniform();
      model.S[cnm_index(n, m)] = m > 0 ? amplitude * uniform() : 0.0;
    }
  }
  return model;
}

}  // namespace quendrill
