#include "reference/ReferenceSynthesis.hpp"

#include <cmath>
#include <vector>

#include "core/ConsoleScaling.hpp"

namespace quendrill {

void RNTGRAVFDPNM(int MAXN, const Triple& RLAT, std::span<const double> CNM,
                  std::span<const double> SNM, GvmVector& GVM, const GrsVector& GRS,
                  std::span<const double> PNM, std::span<const double> DPT1,
                  std::span<const double> DPT2, double GR) {
  const double GM = GRS[1];
  const double a = GRS[2];
  const double r = RLAT[1];
  const double phi = RLAT[2];
  const double lam = RLAT[3];
  for (int i = 1; i <= 9; ++i) GVM[i] = 0;
  const double sphi = std::sin(phi * RAD);
  const double cphi = std::cos(phi * RAD);
  const bool at_pole = std::fabs(cphi) < pole_cos_phi;
  const double pole_sign = sphi > 0 ? 1.0 : -1.0;
  double eta_pole = 0;  // sum for element 5 at a pole

  // cos(m lambda), sin(m lambda) once per order, from the library functions directly.
  std::vector<double> cm(static_cast<std::size_t>(std::max(MAXN, 1)) + 1);
  std::vector<double> sm(cm.size());
  for (int m = 0; m <= MAXN; ++m) {
    cm[m] = std::cos((m * lam) * RAD);
    sm[m] = std::sin((m * lam) * RAD);
  }
  const double log_a_r = std::log(a / r);
  for (int n = 2; n <= MAXN; ++n) {
    double DSUM1 = 0, DSUM2 = 0, DSUM3 = 0, DSUM4 = 0, DSUM5 = 0;
    for (int m = 0; m <= n; ++m) {
      const std::size_t k = cnm_index(n, m);
      const double C = CNM[k];
      const double S = SNM[k];
      const double P = PNM[k + 1];
      const double P1 = DPT1[k + 1];
      const double P2 = DPT2[k + 1];
      const double A = (C * cm[m]) + (S * sm[m]);
      DSUM1 = DSUM1 + A * P;
      DSUM2 = DSUM2 + A * P1;
      DSUM3 = DSUM3 + (m * ((C * sm[m]) - (S * cm[m]))) * P;
      DSUM4 = DSUM4 + A * P2;
      DSUM5 = DSUM5 + (static_cast<double>(m * m) * A) * P;
    }
    const double q = std::exp(n * log_a_r);
    GVM[1] = GVM[1] + DSUM1 * q;
    GVM[2] = GVM[2] + (DSUM1 * q) * (n - 1);
    GVM[3] = GVM[3] + (DSUM1 * q) * (n + 1);
    GVM[4] = GVM[4] + DSUM2 * q;
    GVM[5] = GVM[5] + DSUM3 * q;
    GVM[6] = GVM[6] + ((DSUM1 * q) * (n + 1)) * (n + 2);
    GVM[7] = GVM[7] + DSUM4 * q;
    GVM[8] = GVM[8] + DSUM5 * q;
    if (at_pole) {
      const std::size_t k = cnm_index(n, 1);
      const double P_over_u = pole_sign * DPT1[k + 1];  // limit of Pbar(n,1)/cos phi
      eta_pole = eta_pole + (((CNM[k] * sm[1]) - (SNM[k] * cm[1])) * P_over_u) * q;
    }
  }
  SynthesisSums sums;
  sums.GVM = GVM;
  sums.eta_pole = eta_pole;
  rnt_final_scaling(sums, GM, r, sphi, cphi, GR, GVM);
}

}  // namespace quendrill
