#include "reference/ReferenceSynthesis.hpp"

#include <cmath>
#include <vector>

#include "core/ConsoleSynthesis.hpp"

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
  DegreeTotals<double> totals;
  for (int n = 2; n <= MAXN; ++n) {
    DegreeSums<double> D;
    for (int m = 0; m <= n; ++m) {
      const std::size_t k = cnm_index(n, m);
      OrderTerm<double> o;
      order_term(o, CNM[k], SNM[k], m, cm[m], sm[m]);
      add_order_term(D, o, PNM[k + 1], DPT1[k + 1], DPT2[k + 1]);
    }
    const double q = std::exp(n * log_a_r);
    add_degree_sums(totals, D, n, q);
    if (at_pole) {
      const std::size_t k = cnm_index(n, 1);
      const double P_over_u = pole_sign * DPT1[k + 1];  // limit of Pbar(n,1)/cos phi
      eta_pole = eta_pole + eta_pole_term(CNM[k], SNM[k], cm[1], sm[1], P_over_u, q);
    }
  }
  for (int i = 1; i <= 8; ++i) GVM[i] = totals.G[i];
  SynthesisSums sums;
  sums.GVM = GVM;
  sums.eta_pole = eta_pole;
  rnt_final_scaling(sums, GM, r, sphi, cphi, GR, GVM);
}

}  // namespace quendrill
