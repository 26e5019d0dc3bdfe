#include "core/ConsoleSynthesis.hpp"

#include <cmath>

#include "core/Constants.hpp"
#include "core/Elements.hpp"

namespace quendrill {

void rnt_final_scaling(const SynthesisSums& sums, double GM, double r, double sphi, double cphi,
                       double GR, GvmVector& GVM) {
  // The units of the element table; the degree-to-arc-second conversion and the mGal per
  // metre to E factor of the gradients are formed as the console program forms them.
  constexpr double mGal = units::milligal.per_si;
  constexpr double E = units::eotvos.per_si;
  constexpr double mGal_per_m_in_E = E / mGal;  // 10000
  GVM = sums.GVM;
  const bool at_pole = std::fabs(cphi) < pole_cos_phi;
  const double r3 = ipow(r, 3);
  GVM[1] = ((GM / r) / GR) * GVM[1];
  GVM[2] = ((GM / (r * r)) * GVM[2]) * mGal;
  GVM[3] = ((GM / (r * r)) * GVM[3]) * mGal;
  const double D = (GM / (r * r)) * GVM[4];
  GVM[4] = ((D / GR) / RAD) * arcsec_per_degree;
  GVM[6] = ((GM / r3) * GVM[6]) * E;
  GVM[7] = (((GM / r3) * GVM[7]) * E) - ((GVM[3] / r) * mGal_per_m_in_E);
  if (at_pole) {
    GVM[5] = ((((GM / (r * r)) / GR) * sums.eta_pole) / RAD) * arcsec_per_degree;
    GVM[8] = -(GVM[6] + GVM[7]);
  } else {
    GVM[5] = (((((GM / (r * r)) / GR) * GVM[5]) / cphi) / RAD) * arcsec_per_degree;
    GVM[8] = ((-((((GM / r3) * GVM[8]) / (cphi * cphi)) * E)) - ((GVM[3] / r) * mGal_per_m_in_E)) +
             ((((D / r) * sphi) / cphi) * E);
  }
  GVM[9] = 0;
}

}  // namespace quendrill
