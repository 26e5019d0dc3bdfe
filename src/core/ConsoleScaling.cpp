#include "core/ConsoleScaling.hpp"

#include <cmath>

#include "core/Constants.hpp"

namespace quendrill {

void rnt_final_scaling(const SynthesisSums& sums, double GM, double r, double sphi, double cphi,
                       double GR, GvmVector& GVM) {
  GVM = sums.GVM;
  const bool at_pole = std::fabs(cphi) < pole_cos_phi;
  const double r3 = ipow(r, 3);
  GVM[1] = ((GM / r) / GR) * GVM[1];
  GVM[2] = ((GM / (r * r)) * GVM[2]) * 100000;
  GVM[3] = ((GM / (r * r)) * GVM[3]) * 100000;
  const double D = (GM / (r * r)) * GVM[4];
  GVM[4] = ((D / GR) / RAD) * 3600;
  GVM[6] = ((GM / r3) * GVM[6]) * 1000000000;
  GVM[7] = (((GM / r3) * GVM[7]) * 1000000000) - ((GVM[3] / r) * 10000);
  if (at_pole) {
    GVM[5] = ((((GM / (r * r)) / GR) * sums.eta_pole) / RAD) * 3600;
    GVM[8] = -(GVM[6] + GVM[7]);
  } else {
    GVM[5] = (((((GM / (r * r)) / GR) * GVM[5]) / cphi) / RAD) * 3600;
    GVM[8] = ((-((((GM / r3) * GVM[8]) / (cphi * cphi)) * 1000000000)) - ((GVM[3] / r) * 10000)) +
             ((((D / r) * sphi) / cphi) * 1000000000);
  }
  GVM[9] = 0;
}

}  // namespace quendrill
