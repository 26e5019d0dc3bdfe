#include "core/ReducedModel.hpp"

#include "core/NormalGravity.hpp"

namespace quendrill {

GrsVector reference_grs() {
  GrsVector GRS{};
  GRS[1] = grs_GM;
  GRS[2] = grs_a;
  GRS[3] = grs_J2;
  GRS[4] = grs_omega;
  ELLIPSOIDPARA(GRS);
  return GRS;
}

ReducedModel reduce_native_model(std::vector<double> CNM, std::vector<double> SNM, int MAXN,
                                 const GrsVector& GRS) {
  DjnVector DJN{};
  NORMDJN(GRS, DJN);
  CSTONORM(djn_degree, DJN, GRS, CNM, SNM);
  return ReducedModel{MAXN, std::move(CNM), std::move(SNM), GRS};
}

}  // namespace quendrill
