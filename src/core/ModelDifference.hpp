// The difference of two gravity field models at the level of their coefficients: a GRACE
// month minus a static model, one month minus another. Before the subtraction the second
// model is brought to the first's GM, reference radius and tide system:
//   C2'(n,m) = C2(n,m) (GM2/GM1) (a2/a1)^n,
// its C(2,0) converted between the tide systems first (TideSystem, IERS Conventions 2010)
// when both models state theirs. Models that cannot be reconciled (one states a tide
// system, the other none) are refused with what differs. The result is a residual field:
// no normal field is to be subtracted from it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/ReducedModel.hpp"
#include "core/TideSystem.hpp"

namespace quendrill {

// One model's coefficients as given: fully normalized C(n,m), S(n,m) at cnm_index(n,m) for
// 0 <= n <= N (degree 0 in C00), their standard deviations (empty when none), the GM and
// radius they refer to, the tide system of C(2,0).
struct FieldCoefficients {
  std::string name;  // for messages
  int N = 0;
  std::span<const double> C, S;
  std::span<const double> sigma_C, sigma_S;
  double C00 = 0;
  ModelScale scale;
  TideSystem tide = TideSystem::unknown;
};

// first - second, in the first's scale and tide system, to the lower of the two degrees.
struct FieldDifference {
  int N = 0;
  std::vector<double> C, S;              // at cnm_index(n,m), n <= N
  std::vector<double> sigma_C, sigma_S;  // root sum of squares; empty unless both have them
  double C00 = 0;
  ModelScale scale;                       // the first's
  TideSystem tide = TideSystem::unknown;  // the first's
  bool tide_converted = false;            // the second's C(2,0) changed tide system
};

// Throws UsageError when the two cannot be reconciled (one states its tide system and the
// other not; a GM or radius that is not positive).
FieldDifference subtract_fields(const FieldCoefficients& first, const FieldCoefficients& second);

}  // namespace quendrill
