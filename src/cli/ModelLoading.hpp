// From a model file to the reduced model the engines sum: reading (any format, gzip or
// not) and the reduction by the normal field, shared by every command.
#pragma once

#include "core/Ellipsoid.hpp"
#include "core/ReducedModel.hpp"
#include "formats/ModelReader.hpp"

namespace quendrill {

// The model reduced by the normal field of `ellipsoid` to degree N <= model.kept_degree.
// ICGEM models and plain tables are first brought to the ellipsoid's GM and a; a native
// model is taken as it is (its header is only range-tested), as the console program
// takes it.
ReducedModel reduce_model(const LoadedModel& model, int N,
                          const Ellipsoid& ellipsoid = program_ellipsoid());

}  // namespace quendrill
