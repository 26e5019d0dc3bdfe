// A gravity field model reduced by the normal field of a level ellipsoid: the coefficients
// of the disturbing potential T, ready for the synthesis.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/Constants.hpp"
#include "core/Ellipsoid.hpp"

namespace quendrill {

struct ReducedModel {
  int max_degree = 0;        // N, the highest degree summed
  std::vector<double> C, S;  // fully normalized C(n,m), S(n,m) of T at cnm_index(n,m)
  Ellipsoid ellipsoid;       // the normal field subtracted; GM and a scale the series
  // Standard deviations of C and S in the same scale, at cnm_index(n,m); empty when the
  // model has none.
  std::vector<double> sigma_C, sigma_S;

  // The reference system's terms beyond the coefficients (ReferenceTerms.hpp):
  int min_degree = 0;        // C and S hold zeros below this degree
  double degree0 = 0;        // dC00 = C00 GM_model/GM - 1, the model's mass minus the normal
  bool zero_degree = false;  // T holds (GM/r) dC00, and W0 - U0 = dW enters the elements
  double dW = 0;             // W0 - U0, m^2/s^2 (0 without zero_degree)
  bool tide_direct = false;  // results get the permanent tide's direct part (mean tide)
  // A residual or difference field: C and S are those of T as given, no normal field was
  // subtracted, and degree0 is the field's own C00.
  bool residual = false;
  double topography_density = crust_density;  // of the geoid's topographic term, kg/m^3
  double water_density = 1000;                // rho_w of the equivalent water height, kg/m^3
};

// The GM and reference radius a model's coefficients refer to.
struct ModelScale {
  double GM = 0;      // m^3/s^2
  double radius = 0;  // m
};

// C(n,m), S(n,m) for 1 <= n <= N (at cnm_index(n,m)) multiplied by (GM_model/GM)(R_model/a)^n:
// coefficients of `scale` brought to the ellipsoid's GM and a (standard deviations too).
void rescale(std::span<double> C, std::span<double> S, int N, const ModelScale& scale,
             const Ellipsoid& ellipsoid);
// The same from the scale `from` to the scale `to`: (GM_from/GM_to)(R_from/R_to)^n.
void rescale(std::span<double> C, std::span<double> S, int N, const ModelScale& from,
             const ModelScale& to);

// The model C, S (fully normalized, at cnm_index(n,m)) to degree N reduced by the normal
// field of `ellipsoid`. When `scale` is given, the coefficients are first brought to the
// ellipsoid's GM and a:  C'(n,m) = C(n,m) (GM_model/GM) (R_model/a)^n;  without it they
// are taken as referring to the ellipsoid's own (the console program's rule for its
// native files, whose header is only range-tested). Then the even zonal harmonics of the
// normal field are subtracted to degree 80. C and S must hold degree N.
// C20_offset is added to C(2,0) before the scaling (a change of tide system). A residual
// field (`residual`) keeps its coefficients: only the scaling applies.
ReducedModel reduce(std::span<const double> C, std::span<const double> S, int N,
                    const std::optional<ModelScale>& scale, const Ellipsoid& ellipsoid,
                    double C20_offset = 0.0, bool residual = false);
// The same, taking over the storage of C and S (at degree 2190, two 19 MB triangles not
// allocated and filled again).
ReducedModel reduce(std::vector<double>&& C, std::vector<double>&& S, int N,
                    const std::optional<ModelScale>& scale, const Ellipsoid& ellipsoid,
                    double C20_offset = 0.0, bool residual = false);

// Leaves out the degrees below n_min: zeros their C and S (and sigmas) and records it.
void keep_degrees_from(ReducedModel& model, int n_min);

}  // namespace quendrill
