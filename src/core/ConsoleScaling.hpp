// The last step of the console program's synthesis at a point: the sums over the degrees
// scaled into the nine gravity field elements, with the units of the element table.
#pragma once

#include "core/ConsoleVectors.hpp"

namespace quendrill {

// cos phi below which a point counts as lying at a pole.
inline constexpr double pole_cos_phi = 1e-9;

// The sums of the synthesis at one point: GVM[1..8] summed over the degrees (before the
// final scaling) and, for a point at a pole, the sum of the order-1 terms for eta.
struct SynthesisSums {
  GvmVector GVM{};
  double eta_pole = 0;
};

// The final scaling of the sums into the elements, with sphi = sin(phi), cphi = cos(phi)
// of the point's geocentric latitude; GVM[9] is left 0.
void rnt_final_scaling(const SynthesisSums& sums, double GM, double r, double sphi, double cphi,
                       double GR, GvmVector& GVM);

}  // namespace quendrill
