#include "core/ReducedModel.hpp"

#include <algorithm>

#include "core/Constants.hpp"
#include "core/NormalGravity.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

ReducedModel reduce(std::span<const double> C, std::span<const double> S, int N,
                    const std::optional<ModelScale>& scale, const Ellipsoid& ellipsoid) {
  ReducedModel model;
  model.max_degree = N;
  model.ellipsoid = ellipsoid;
  // Room for the normal field's zonal harmonics to degree 80 whatever N is.
  const std::size_t size = triangle_alloc(std::max(N, djn_degree));
  const std::size_t copied = std::min(C.size(), cnm_index(N, N) + 1);
  model.C.assign(size, 0.0);
  model.S.assign(size, 0.0);
  std::copy_n(C.begin(), copied, model.C.begin());
  std::copy_n(S.begin(), copied, model.S.begin());
  if (scale) {
    const double GM_ratio = scale->GM / ellipsoid.GM;
    const double q = scale->radius / ellipsoid.a;
    if (GM_ratio != 1.0 || q != 1.0) {
      for (int n = 1; n <= N; ++n) {
        const double factor = GM_ratio * ipow(q, n);
        for (int m = 0; m <= n; ++m) {
          model.C[cnm_index(n, m)] *= factor;
          model.S[cnm_index(n, m)] *= factor;
        }
      }
    }
  }
  subtract_normal_zonals(ellipsoid, model.C);
  return model;
}

}  // namespace quendrill
