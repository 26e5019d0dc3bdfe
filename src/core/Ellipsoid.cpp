#include "core/Ellipsoid.hpp"

#include "core/NormalGravity.hpp"

namespace quendrill {

Ellipsoid Ellipsoid::from_J2(std::string name, double GM, double a, double J2, double omega) {
  GrsVector GRS{};
  GRS[1] = GM;
  GRS[2] = a;
  GRS[3] = J2;
  GRS[4] = omega;
  ELLIPSOIDPARA(GRS);
  Ellipsoid e;
  e.name = std::move(name);
  e.GM = GRS[1];
  e.a = GRS[2];
  e.J2 = GRS[3];
  e.omega = GRS[4];
  e.f = GRS[5];
  e.U0 = GRS[6];
  return e;
}

const Ellipsoid& program_ellipsoid() {
  static const Ellipsoid e =
      Ellipsoid::from_J2("default", 3.986004415e14, 6378136.3, 0.001082636277388, 7.292115e-05);
  return e;
}

GrsVector grs_vector(const Ellipsoid& e) {
  return GrsVector{0.0, e.GM, e.a, e.J2, e.omega, e.f, e.U0};
}

}  // namespace quendrill
