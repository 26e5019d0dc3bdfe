#include "core/NormalLine.hpp"

#include <cmath>

#include "core/Constants.hpp"

namespace quendrill {

namespace {

using Coefficients = std::array<double, NormalLine::nodes>;

// sum_j c_j T_j(x) - c_0/2 by Clenshaw's recurrence (x in [-1, 1]).
double chebyshev(const Coefficients& c, double x) {
  double b1 = 0, b2 = 0;
  for (int j = NormalLine::nodes - 1; j >= 1; --j) {
    const double b = ((2 * x) * b1 - b2) + c[j];
    b2 = b1;
    b1 = b;
  }
  return (x * b1 - b2) + 0.5 * c[0];
}

// The coefficients of the derivative d/dx of the series c.
Coefficients derivative(const Coefficients& c) {
  constexpr int n = NormalLine::nodes;
  Coefficients d{};
  d[n - 1] = 0;
  d[n - 2] = (2.0 * (n - 1)) * c[n - 1];
  for (int j = n - 2; j >= 1; --j) d[j - 1] = (j + 1 < n ? d[j + 1] : 0.0) + (2.0 * j) * c[j];
  return d;
}

// Interpolation coefficients from the values at the nodes x_k = cos(pi (k + 1/2) / n).
Coefficients interpolate(const Coefficients& values) {
  constexpr int n = NormalLine::nodes;
  Coefficients c{};
  for (int j = 0; j < n; ++j) {
    double s = 0;
    for (int k = 0; k < n; ++k) s += values[k] * std::cos((pi * j) * (k + 0.5) / n);
    c[j] = (2.0 / n) * s;
  }
  return c;
}

}  // namespace

NormalLine::NormalLine(const NormalGravityField& field, double lat_deg, double h_m)
    : field_(&field), lat_deg_(lat_deg), h_(h_m) {
  const NormalField P = field.field_at(Geodetic{lat_deg, 0.0, h_m});
  U_ = P.U;
  Coefficients drop{}, gamma{};
  for (int k = 0; k < nodes; ++k) {
    const double zeta = reach * std::cos(pi * (k + 0.5) / nodes);
    const NormalField Q = field.field_at(Geodetic{lat_deg, 0.0, h_m - zeta});
    drop[k] = Q.U - U_;
    gamma[k] = Q.gamma;
  }
  drop_ = interpolate(drop);
  gamma_ = interpolate(gamma);
  drop_slope_ = derivative(drop_);
  gamma_slope_ = derivative(gamma_);
}

double NormalLine::potential_drop(double zeta) const {
  if (std::fabs(zeta) <= reach) return chebyshev(drop_, zeta / reach);
  double slope = 0;
  return direct_drop(zeta, slope);
}

double NormalLine::gamma_at(double zeta) const {
  if (std::fabs(zeta) <= reach) return chebyshev(gamma_, zeta / reach);
  return field_->field_at(Geodetic{lat_deg_, 0.0, h_ - zeta}).gamma;
}

double NormalLine::gamma_gradient() const {
  // d|gamma|/dh = -d|gamma|(h - zeta)/dzeta at zeta = 0.
  return -chebyshev(gamma_slope_, 0.0) / reach;
}

double NormalLine::direct_drop(double zeta, double& slope) const {
  const NormalField Q = field_->field_at(Geodetic{lat_deg_, 0.0, h_ - zeta});
  slope = -Q.gamma_up;  // d/dzeta U(h - zeta) = -dU/dh
  return Q.U - U_;
}

double NormalLine::solve(double dU) const {
  double zeta = dU / gamma_at(0.0);
  for (int pass = 0; pass < 12; ++pass) {
    double drop = 0, slope = 0;
    if (std::fabs(zeta) <= reach) {
      drop = chebyshev(drop_, zeta / reach);
      slope = chebyshev(drop_slope_, zeta / reach) / reach;
    } else {
      drop = direct_drop(zeta, slope);
    }
    const double step = (dU - drop) / slope;
    zeta += step;
    if (!(std::fabs(step) > 1e-12)) break;
  }
  return zeta;
}

}  // namespace quendrill
