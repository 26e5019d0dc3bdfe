#include "engine/LegendreTables.hpp"

#include <algorithm>

#include "core/BelikovRecursion.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

LegendreTables::LegendreTables(int N_) : N(N_) {
  // The tables by the Legendre index reach (N,N); they are built at every start, so their
  // storage is asked for in a few huge pages.
  const std::size_t size = pnm_index(std::max(N, 0), std::max(N, 0)) + 1;
  triangles_ = page_array(8 * size);
  double* next = triangles_.get();
  const auto table = [&](std::span<const double>& view) {
    double* t = next;
    view = std::span<const double>(t, size);
    next += size;
    return t;
  };
  double* const C1 = table(c1);
  double* const C2 = table(c2);
  double* const C3 = table(c3);
  double* const E1 = table(e1);
  double* const E2 = table(e2);
  double* const H1 = table(h1);
  double* const H2 = table(h2);
  double* const H3 = table(h3);
  a.assign(N + 1, 0.0);
  b.assign(N + 1, 0.0);
  for (auto* v : {&d10, &d20a, &d20b, &d11a, &d11b, &d21a, &d21b}) v->assign(N + 1, 0.0);
  for (int n = 1; n <= N; ++n) {
    a[n] = belikov::a(n);
    b[n] = belikov::b(n);
    for (int m = 1; m <= n; ++m) {
      const std::size_t k = pnm_index(n, m);
      C1[k] = belikov::c1(n, m);
      C2[k] = belikov::c2(n, m);
      C3[k] = belikov::c3(n, m);
    }
  }
  for (long n = 2; n <= N; ++n) {
    d10[n] = belikov::d10(n);
    d11a[n] = belikov::d11a(n);
    d11b[n] = belikov::d11b(n);
    d20a[n] = belikov::d20a(n);
    d20b[n] = belikov::d20b(n);
    d21a[n] = belikov::d21a(n);
    d21b[n] = belikov::d21b(n);
    for (long m = 2; m <= n; ++m) {
      const std::size_t k = pnm_index(static_cast<int>(n), static_cast<int>(m));
      E1[k] = belikov::e1(n, m);
      E2[k] = belikov::e2(n, m);
      H1[k] = belikov::h1(n, m);
      H2[k] = belikov::h2(n, m);
      H3[k] = belikov::h3(n, m);
    }
  }
}

}  // namespace quendrill
