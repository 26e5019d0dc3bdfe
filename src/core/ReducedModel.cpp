#include "core/ReducedModel.hpp"

#include <algorithm>
#include <utility>

#include "core/Constants.hpp"
#include "core/LargeArrays.hpp"
#include "core/NormalGravity.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

void rescale(std::span<double> C, std::span<double> S, int N, const ModelScale& scale,
             const Ellipsoid& ellipsoid) {
  rescale(C, S, N, scale, ModelScale{ellipsoid.GM, ellipsoid.a});
}

void rescale(std::span<double> C, std::span<double> S, int N, const ModelScale& from,
             const ModelScale& to) {
  const double GM_ratio = from.GM / to.GM;
  const double q = from.radius / to.radius;
  if (GM_ratio == 1.0 && q == 1.0) return;
  for (int n = 1; n <= N; ++n) {
    const double factor = GM_ratio * ipow(q, n);
    for (int m = 0; m <= n; ++m) {
      C[cnm_index(n, m)] *= factor;
      S[cnm_index(n, m)] *= factor;
    }
  }
}

ReducedModel reduce(std::span<const double> C, std::span<const double> S, int N,
                    const std::optional<ModelScale>& scale, const Ellipsoid& ellipsoid,
                    double C20_offset, bool residual) {
  const std::size_t copied = std::min(C.size(), cnm_index(N, N) + 1);
  return reduce(std::vector<double>(C.begin(), C.begin() + copied),
                std::vector<double>(S.begin(), S.begin() + copied), N, scale, ellipsoid, C20_offset,
                residual);
}

ReducedModel reduce(std::vector<double>&& C, std::vector<double>&& S, int N,
                    const std::optional<ModelScale>& scale, const Ellipsoid& ellipsoid,
                    double C20_offset, bool residual) {
  ReducedModel model;
  model.residual = residual;
  model.max_degree = N;
  model.ellipsoid = ellipsoid;
  // Room for the normal field's zonal harmonics to degree 80 whatever N is; nothing of the
  // degrees above N.
  const int top = std::max(N, djn_degree);
  const std::size_t size = cnm_index(top, top) + 1;
  const std::size_t kept = std::min(C.size(), cnm_index(N, N) + 1);
  for (auto [from, to] : {std::pair{&C, &model.C}, std::pair{&S, &model.S}}) {
    if (kept < from->size() / 2) {  // a small part of a large model: copy it
      to->assign(from->begin(), from->begin() + kept);
    } else {
      from->resize(kept);
      *to = std::move(*from);
    }
    grow_zeroed(*to, size);
  }
  if (C20_offset != 0.0 && N >= 2) model.C[cnm_index(2, 0)] += C20_offset;
  if (scale) rescale(model.C, model.S, N, *scale, ellipsoid);
  if (!residual) subtract_normal_zonals(ellipsoid, model.C);
  return model;
}

void keep_degrees_from(ReducedModel& model, int n_min) {
  model.min_degree = n_min;
  const int top = std::min(n_min - 1, model.max_degree);
  if (top < 0) return;
  const std::size_t end = std::min(model.C.size(), cnm_index(top, top) + 1);
  std::fill_n(model.C.begin(), end, 0.0);
  std::fill_n(model.S.begin(), end, 0.0);
  if (!model.sigma_C.empty()) std::fill_n(model.sigma_C.begin(), end, 0.0);
  if (!model.sigma_S.empty()) std::fill_n(model.sigma_S.begin(), end, 0.0);
}

}  // namespace quendrill
