// A gravity field model reduced by the normal field of a level ellipsoid: the coefficients
// of the disturbing potential, ready for the synthesis.
#pragma once

#include <vector>

#include "core/ConsoleVectors.hpp"

namespace quendrill {

struct ReducedModel {
  int MAXN = 0;                  // highest degree summed
  std::vector<double> CNM, SNM;  // (n,m) at n(n+1)/2 + m, slot 0 unused
  GrsVector GRS{};               // the normal ellipsoid, complete
};

// The normal ellipsoid of the program with its derived constants.
GrsVector reference_grs();

// A loaded model (CNM, SNM for degree MAXN) reduced by the normal field of GRS: the even
// zonal coefficients to degree 80 (the arrays must hold degree 80).
ReducedModel reduce_native_model(std::vector<double> CNM, std::vector<double> SNM, int MAXN,
                                 const GrsVector& GRS);

}  // namespace quendrill
