#include "cli/ModelLoading.hpp"

#include <algorithm>
#include <optional>

namespace quendrill {

ReducedModel reduce_model(const LoadedModel& model, int N, const Ellipsoid& ellipsoid) {
  N = std::clamp(N, 0, model.kept_degree);
  std::optional<ModelScale> scale;
  if (model.detected.format != ModelFormat::Native) {
    // A plain table read without the constants refers to the ellipsoid's.
    scale = ModelScale{model.GM > 0 ? model.GM : ellipsoid.GM,
                       model.radius > 0 ? model.radius : ellipsoid.a};
  }
  return reduce(model.C, model.S, N, scale, ellipsoid);
}

}  // namespace quendrill
