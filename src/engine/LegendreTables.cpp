#include "engine/LegendreTables.hpp"

#include <cmath>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

namespace {
constexpr double sqrt2 = 1.4142135623730951;
constexpr double two_sqrt2 = 2.8284271247461903;
double isqrt(long v) { return std::sqrt(static_cast<double>(v)); }
}  // namespace

LegendreTables::LegendreTables(int N_) : N(N_) {
  const std::size_t size = triangle_alloc(N);
  a.assign(N + 1, 0.0);
  b.assign(N + 1, 0.0);
  for (auto* v : {&c1, &c2, &c3, &e1, &e2, &h1, &h2, &h3}) v->assign(size, 0.0);
  for (auto* v : {&d10, &d20a, &d20b, &d11a, &d11b, &d21a, &d21b}) v->assign(N + 1, 0.0);
  for (int n = 1; n <= N; ++n) {
    a[n] = isqrt(2L * n + 1) / isqrt(2L * n - 1);
    b[n] = isqrt(2L * (n - 1) * (2 * n + 1)) / isqrt((2L * n - 1) * n);
    const double q = a[n] / n;
    for (int m = 1; m <= n; ++m) {
      const std::size_t k = pnm_index(n, m);
      c1[k] = q * isqrt(static_cast<long>(n) * n - static_cast<long>(m) * m);
      c2[k] = (q * 0.5) * isqrt(static_cast<long>(n - m) * (n - m - 1));
      c3[k] = (q * 0.5) * isqrt(static_cast<long>(n + m) * (n + m - 1));
      if (m == 1) c3[k] = c3[k] * sqrt2;
    }
  }
  for (long n = 2; n <= N; ++n) {
    d10[n] = std::sqrt((n * (n + 1)) * 0.5);
    d11a[n] = (isqrt(2 * n) * isqrt(n + 1)) * 0.5;
    d11b[n] = (isqrt(n - 1) * isqrt(n + 2)) * 0.5;
    d20a[n] = -((n * (n + 1)) * 0.5);
    d20b[n] = (isqrt((n - 1) * n) * isqrt((n + 1) * (n + 2))) / two_sqrt2;
    d21a[n] = -((2 * n * (n + 1) + (n - 1) * (n + 2)) * 0.25);
    d21b[n] = (isqrt((n - 2) * (n - 1)) * isqrt((n + 2) * (n + 3))) * 0.25;
    for (long m = 2; m <= n; ++m) {
      const std::size_t k = pnm_index(static_cast<int>(n), static_cast<int>(m));
      e1[k] = (isqrt(n + m) * isqrt(n - m + 1)) * 0.5;
      e2[k] = (isqrt(n - m) * isqrt(n + m + 1)) * 0.5;
      h1[k] = (isqrt((n - m + 2) * (n - m + 1)) * isqrt((n + m) * (n + m - 1))) * 0.25;
      if (m == 2) h1[k] = h1[k] * sqrt2;
      h2[k] = -(((n + m) * (n - m + 1) + (n + m + 1) * (n - m)) * 0.25);
      h3[k] = (isqrt((n - m) * (n - m - 1)) * isqrt((n + m + 2) * (n + m + 1))) * 0.25;
    }
  }
}

}  // namespace quendrill
