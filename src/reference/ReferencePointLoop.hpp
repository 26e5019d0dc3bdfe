// The console program's point loop, one point after the other: BLH_RLAT, GNORMALFD,
// BELPNMDT when the geocentric latitude has moved by more than 3e-5 degrees since the last
// evaluation, and RNTGRAVFDPNM. The engines are tested against it bit for bit; no
// production code calls it.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/Coordinates.hpp"
#include "core/ReducedModel.hpp"

namespace quendrill {

// The console program's nine elements of each point, in the order of console_elements().
std::vector<std::array<double, 9>> reference_point_loop(const ReducedModel& model,
                                                        std::span<const Geodetic> points);

}  // namespace quendrill
