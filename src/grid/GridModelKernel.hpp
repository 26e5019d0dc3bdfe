// The rows of a model for grids: the high-degree engine's row builder (lumped coefficients
// per order, several parallels per Legendre pass) and the element formulas of the table.
#pragma once

#include <memory>

#include "core/Elements.hpp"
#include "core/ReducedModel.hpp"
#include "grid/GridPipeline.hpp"

namespace quendrill {

// Rows of `model` at the ellipsoidal height H (m) with `elements`; `topography` gives the
// heights the geoid needs. The kernel keeps its own copy of what it needs, so the models may
// go afterwards. Elements defined on the ellipsoid (the geoid) need H = 0.
std::unique_ptr<RowKernel> make_model_row_kernel(const ReducedModel& model, double H,
                                                 std::span<const Element> elements,
                                                 const ReducedModel* topography = nullptr);

}  // namespace quendrill
