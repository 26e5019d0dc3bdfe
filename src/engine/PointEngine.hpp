// Engines that compute gravity field elements at many points from a reduced model. The exact engine
// gives bit for bit the results of the sequential point loop (Belikov's recursion, the summation
// order of the synthesis and the Legendre reuse rule along parallels); the fast engine serves any
// degree with stable Legendre functions.
#pragma once

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Coordinates.hpp"
#include "core/Elements.hpp"
#include "core/ReducedModel.hpp"

namespace quendrill {

// Highest degree of the exact engine: the console program's degree limit.
inline constexpr int max_degree_exact = 360;

// The reuse of the Legendre functions along a parallel: they are evaluated again only when
// the geocentric latitude of a point differs by more than 3e-5 degrees (strictly) from the
// latitude of their last evaluation, not from that of the previous point.
class LegendreReuse {
 public:
  // True when the functions must be evaluated for a point of geocentric latitude `lat`
  // (degrees); the latitude is then remembered.
  bool evaluate(double lat) {
    if (std::fabs(lat - last_) > 3e-5) {
      last_ = lat;
      return true;
    }
    return false;
  }

 private:
  double last_ = 999.0;  // differs from every latitude
};

class PointEngine {
 public:
  virtual ~PointEngine() = default;
  // The elements the engine computes, in the order of their values.
  virtual std::span<const Element> elements() const = 0;
  // The elements at the geodetic points: element k of point i into
  // values[i * elements().size() + k], in the unit of the element table. An engine may
  // carry state from one call to the next: the exact engine reuses the Legendre functions
  // of the last evaluation across calls, exactly as one loop over all points would.
  virtual void compute(std::span<const Geodetic> points, std::span<double> values) = 0;
};

// Whether the exact engine computes `e`: it computes the console program's nine elements.
bool exact_engine_computes(Element e);
// Whether the exact engine serves `model`: it sums the coefficients and adds nothing (no
// zero-degree term, no permanent tide's direct term).
bool exact_engine_serves(const ReducedModel& model);

// The exact engine, for the elements of console_elements() in any order and selection (a
// logic_error for others). threads: number of worker threads; 0 means all cores.
std::unique_ptr<PointEngine> make_exact_engine(const ReducedModel& model,
                                               std::span<const Element> elements, int threads = 1);

// The fast engine, for any degree and every element: stable Legendre functions (extended
// exponents) and lumped coefficients per order, so that consecutive points with the same
// geodetic latitude and height share one Legendre pass and cost O(N) each after it.
// threads: number of worker threads, 0 means all cores; the results do not depend on it.
std::unique_ptr<PointEngine> make_fast_engine(const ReducedModel& model,
                                              std::span<const Element> elements, int threads = 1);
// The same with the heights of a topography model (metres, for the geoid); the engine
// keeps what it needs of both models.
std::unique_ptr<PointEngine> make_fast_engine(const ReducedModel& model,
                                              std::span<const Element> elements, int threads,
                                              const ReducedModel* topography);

}  // namespace quendrill
