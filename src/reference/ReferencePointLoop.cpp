#include "reference/ReferencePointLoop.hpp"

#include <cmath>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Coordinates.hpp"
#include "core/NormalGravity.hpp"
#include "core/Triangle.hpp"
#include "reference/ReferenceLegendre.hpp"
#include "reference/ReferenceSynthesis.hpp"

namespace quendrill {

std::vector<std::array<double, 9>> reference_point_loop(const ReducedModel& model,
                                                        std::span<const Geodetic> points) {
  const int N = model.max_degree;
  const GrsVector GRS = grs_vector(model.ellipsoid);
  std::vector<double> PNM(triangle_alloc(N)), DPT1(PNM.size()), DPT2(PNM.size());
  double last_lat = 999.0;  // the latitude of the last evaluation: none yet
  std::vector<std::array<double, 9>> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Triple BLH{0.0, points[i].lat_deg, points[i].lon_deg, points[i].h_m};
    Triple RLAT{};
    NfeVector NFE{};
    GvmVector GVM{};
    BLH_RLAT(GRS, BLH, RLAT);
    GNORMALFD(BLH, NFE, GRS);
    if (std::fabs(RLAT[2] - last_lat) > 3e-5) {
      last_lat = RLAT[2];
      BELPNMDT(PNM, DPT1, DPT2, N, std::sin(RLAT[2] * (pi / 180.0)));
    }
    RNTGRAVFDPNM(N, RLAT, model.C, model.S, GVM, GRS, PNM, DPT1, DPT2, NFE[2]);
    GVM[9] = (GVM[6] + GVM[7]) + GVM[8];
    for (int k = 0; k < 9; ++k) out[i][k] = GVM[k + 1];
  }
  return out;
}

}  // namespace quendrill
