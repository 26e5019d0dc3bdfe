// The small fixed vectors of the console program's routines, indexed from 1 as in their
// formulas (slot 0 unused). They appear only in the signatures of those routines; the
// rest of the program uses the named types of Ellipsoid.hpp, Geodetic.hpp and the element
// table.
#pragma once

#include <array>

namespace quendrill {

// Normal ellipsoid: GRS[1] GM (m^3/s^2), GRS[2] a (m), GRS[3] J2, GRS[4] omega (rad/s),
// GRS[5] flattening f, GRS[6] surface potential U0 (m^2/s^2).
using GrsVector = std::array<double, 7>;
// Coordinate triples: BLH (deg, deg, m), RLAT (m, deg, deg), XYZ (m, m, m).
using Triple = std::array<double, 4>;
// Even zonal harmonics J_n of the normal field, DJN[1..80].
inline constexpr int djn_degree = 80;
using DjnVector = std::array<double, djn_degree + 1>;
// Normal field at a point: NFE[1] U, NFE[2] gamma, NFE[3], NFE[4], NFE[5].
using NfeVector = std::array<double, 6>;
// The nine gravity field elements of a point, GVM[1..9].
using GvmVector = std::array<double, 10>;

}  // namespace quendrill
