#include <cmath>

#include "GRSConvert.hpp"
#include "Legendre.hpp"
#include "NormGravfd.hpp"
#include "PointEngine.hpp"
#include "RntGravFdpnm.hpp"

namespace quendrill {

namespace {

// The point loop of the console program, one point after the other.
class SequentialExactEngine final : public PointEngine {
 public:
  explicit SequentialExactEngine(const ReducedModel& model)
      : model_(model),
        PNM_(triangle_alloc(model.MAXN), 0.0),
        DPT1_(triangle_alloc(model.MAXN), 0.0),
        DPT2_(triangle_alloc(model.MAXN), 0.0) {}

  void compute(std::span<const Triple> BLH, std::span<GvmVector> GVM) override {
    const double deg_to_rad = pi / 180.0;
    Triple RLAT{};
    NfeVector NFE{};
    for (std::size_t i = 0; i < BLH.size(); ++i) {
      BLH_RLAT(model_.GRS, BLH[i], RLAT);
      GNORMALFD(BLH[i], NFE, model_.GRS);
      const double GR = NFE[2];
      if (reuse_.evaluate(RLAT[2])) {
        BELPNMDT(PNM_, DPT1_, DPT2_, model_.MAXN, std::sin(RLAT[2] * deg_to_rad));
      }
      GvmVector& G = GVM[i];
      RNTGRAVFDPNM(model_.MAXN, RLAT, model_.CNM, model_.SNM, G, model_.GRS, PNM_, DPT1_, DPT2_,
                   GR);
      G[9] = (G[6] + G[7]) + G[8];
    }
  }

 private:
  const ReducedModel& model_;
  std::vector<double> PNM_, DPT1_, DPT2_;
  LegendreReuse reuse_;
};

}  // namespace

std::unique_ptr<PointEngine> make_exact_engine(const ReducedModel& model, int /*threads*/) {
  return std::make_unique<SequentialExactEngine>(model);
}

}  // namespace quendrill
