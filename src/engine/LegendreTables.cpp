#include "engine/LegendreTables.hpp"

#include "core/BelikovRecursion.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

LegendreTables::LegendreTables(int N_) : N(N_) {
  const std::size_t size = triangle_alloc(N);
  a.assign(N + 1, 0.0);
  b.assign(N + 1, 0.0);
  for (auto* v : {&c1, &c2, &c3, &e1, &e2, &h1, &h2, &h3}) v->assign(size, 0.0);
  for (auto* v : {&d10, &d20a, &d20b, &d11a, &d11b, &d21a, &d21b}) v->assign(N + 1, 0.0);
  for (int n = 1; n <= N; ++n) {
    a[n] = belikov::a(n);
    b[n] = belikov::b(n);
    for (int m = 1; m <= n; ++m) {
      const std::size_t k = pnm_index(n, m);
      c1[k] = belikov::c1(n, m);
      c2[k] = belikov::c2(n, m);
      c3[k] = belikov::c3(n, m);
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
      e1[k] = belikov::e1(n, m);
      e2[k] = belikov::e2(n, m);
      h1[k] = belikov::h1(n, m);
      h2[k] = belikov::h2(n, m);
      h3[k] = belikov::h3(n, m);
    }
  }
}

}  // namespace quendrill
