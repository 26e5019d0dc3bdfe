#include "core/ModelDifference.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "core/Triangle.hpp"

namespace quendrill {

FieldDifference subtract_fields(const FieldCoefficients& first, const FieldCoefficients& second) {
  for (const FieldCoefficients* f : {&first, &second}) {
    if (!(f->scale.GM > 0) || !(f->scale.radius > 0)) {
      throw UsageError("--subtract: " + f->name +
                       " states no positive GM and reference radius, so its coefficients "
                       "cannot be brought to the other model's scale");
    }
  }
  const bool first_known = first.tide != TideSystem::unknown;
  const bool second_known = second.tide != TideSystem::unknown;
  if (first_known != second_known) {
    const FieldCoefficients& known = first_known ? first : second;
    const FieldCoefficients& unknown = first_known ? second : first;
    throw UsageError("--subtract: " + known.name + " is in the " +
                     std::string(tide_system_name(known.tide)) + " system but " + unknown.name +
                     " states no tide system, so their C(2,0) cannot be reconciled");
  }
  FieldDifference d;
  d.N = std::min(first.N, second.N);
  d.scale = first.scale;
  d.tide = first.tide;
  const std::size_t size = cnm_index(d.N, d.N) + 1;
  d.C.assign(second.C.begin(), second.C.begin() + static_cast<std::ptrdiff_t>(size));
  d.S.assign(second.S.begin(), second.S.begin() + static_cast<std::ptrdiff_t>(size));
  // The second model in the first's tide system, then in its scale.
  if (first_known && first.tide != second.tide && d.N >= 2) {
    d.C[cnm_index(2, 0)] = convert_C20(d.C[cnm_index(2, 0)], second.tide, first.tide);
    d.tide_converted = true;
  }
  const bool sigmas = !first.sigma_C.empty() && !second.sigma_C.empty();
  if (sigmas) {
    d.sigma_C.assign(second.sigma_C.begin(),
                     second.sigma_C.begin() + static_cast<std::ptrdiff_t>(size));
    d.sigma_S.assign(second.sigma_S.begin(),
                     second.sigma_S.begin() + static_cast<std::ptrdiff_t>(size));
  }
  rescale(d.C, d.S, d.N, second.scale, first.scale);
  if (sigmas) rescale(d.sigma_C, d.sigma_S, d.N, second.scale, first.scale);
  for (std::size_t k = 0; k < size; ++k) {
    d.C[k] = first.C[k] - d.C[k];
    d.S[k] = first.S[k] - d.S[k];
  }
  if (sigmas) {
    for (std::size_t k = 0; k < size; ++k) {
      d.sigma_C[k] = std::hypot(first.sigma_C[k], d.sigma_C[k]);
      d.sigma_S[k] = std::hypot(first.sigma_S[k], d.sigma_S[k]);
    }
  }
  d.C00 = first.C00 - second.C00 * (second.scale.GM / first.scale.GM);
  return d;
}

}  // namespace quendrill
