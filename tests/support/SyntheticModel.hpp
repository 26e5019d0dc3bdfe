// One synthetic gravity field for tests and benchmarks, of any degree, with an Earth-like
// spectrum: the coefficients of degree n are uniformly distributed with the rms of
// Kaula's rule, 1e-5/n^2 (Kaula 1966, Theory of Satellite Geodesy, sec. 1.7), from a fixed
// pseudo-random sequence (splitmix64, Steele, Lea & Flood 2014), so every run and every
// machine gets the same field. Degrees 0 and 1 and the S(n,0) are 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Ellipsoid.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

namespace testing {

struct Coefficient {
  int n, m;
  double C, S;
};

// The field to degree N: fn(n, m, C, S) for (n,m) in degree-major order from (2,0), the
// coefficients of a disturbing potential, without holding them (a list of the records of
// degree 21600 would take 8 GB).
template <class Fn>
void for_each_synthetic_coefficient(int N, std::uint64_t seed, Fn&& fn) {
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
      const double C = amplitude * uniform();
      const double S = m > 0 ? amplitude * uniform() : 0.0;
      fn(n, m, C, S);
    }
  }
}

// The same field as a list of records.
inline std::vector<Coefficient> synthetic_field(int N, std::uint64_t seed = 1) {
  std::vector<Coefficient> c;
  for_each_synthetic_coefficient(N, seed, [&c](int n, int m, double C, double S) {
    c.push_back({n, m, C, S});
  });
  return c;
}

// The same field as a model file holds it: with the Earth's flattening in C(2,0).
inline std::vector<Coefficient> synthetic_earth_model(int N, std::uint64_t seed = 1) {
  std::vector<Coefficient> c = synthetic_field(N, seed);
  if (!c.empty()) c.front().C += -4.84165371736e-4;
  return c;
}

}  // namespace testing

// The field as a reduced model on the program's ellipsoid.
inline ReducedModel make_synthetic_model(int N, std::uint64_t seed = 1) {
  ReducedModel model;
  model.max_degree = N;
  model.ellipsoid = program_ellipsoid();
  model.C.assign(triangle_alloc(N), 0.0);
  model.S.assign(triangle_alloc(N), 0.0);
  testing::for_each_synthetic_coefficient(N, seed, [&model](int n, int m, double C, double S) {
    model.C[cnm_index(n, m)] = C;
    model.S[cnm_index(n, m)] = S;
  });
  return model;
}

}  // namespace quendrill
