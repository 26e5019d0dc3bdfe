#include "core/TideSystem.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/Constants.hpp"

namespace quendrill {

std::optional<TideSystem> parse_tide_system(std::string_view name) {
  std::string s(name);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (s == "tide_free") return TideSystem::tide_free;
  if (s == "zero_tide") return TideSystem::zero_tide;
  if (s == "mean_tide") return TideSystem::mean_tide;
  if (s == "unknown") return TideSystem::unknown;
  return std::nullopt;
}

std::string_view tide_system_name(TideSystem t) {
  switch (t) {
    case TideSystem::tide_free:
      return "tide_free";
    case TideSystem::zero_tide:
      return "zero_tide";
    case TideSystem::mean_tide:
      return "mean_tide";
    case TideSystem::unknown:
      break;
  }
  return "unknown";
}

double permanent_tide_C20(TideSystem t) {
  const double A0H0 = permanent_tide_A0 * permanent_tide_H0;
  switch (t) {
    case TideSystem::zero_tide:
      return A0H0 * love_k20;
    case TideSystem::mean_tide:
      return A0H0 * (1 + love_k20);
    default:
      return 0.0;
  }
}

double C20_change(TideSystem from, TideSystem to) {
  return permanent_tide_C20(to) - permanent_tide_C20(from);
}

double convert_C20(double C20, TideSystem from, TideSystem to) {
  return C20 + C20_change(from, to);
}

double permanent_tide_height(double lat_deg) {
  const double s = std::sin(lat_deg * RAD);
  const double P2 = 1.5 * (s * s) - 0.5;
  return (permanent_tide_H0 * std::sqrt(5 / (4 * pi))) * P2;
}

}  // namespace quendrill

namespace quendrill {

PermanentTidePotential permanent_tide_potential(double GM, double a, double r, double phic_deg) {
  // W_p = K r^2 P2(s), s = sin phi_c, K = (GM/a^3) A0 H0 sqrt(5). Along the meridian,
  // dP2/dphi = 3 s c and d2P2/dphi2 = 3 (c^2 - s^2), c = cos phi_c.
  const double K = (GM / ipow(a, 3)) * (permanent_tide_A0 * permanent_tide_H0) * std::sqrt(5.0);
  const double s = std::sin(phic_deg * RAD);
  const double c = std::cos(phic_deg * RAD);
  const double P2 = 1.5 * (s * s) - 0.5;
  PermanentTidePotential p;
  p.W = (K * (r * r)) * P2;
  p.dr = (2 * K * r) * P2;
  p.dn = (K * r) * (3 * s * c);
  // T_zz = d2W/dr2, T_xx = (1/r) dW/dr + (1/r^2) d2W/dphi2, T_yy = (1/r) dW/dr - (tan
  // phi/r^2) dW/dphi, T_xz = d/dr((1/r) dW/dphi): their sum is 0 (W_p is harmonic).
  p.zz = 2 * K * P2;
  p.xx = (2 * K) * P2 + (3 * K) * ((c * c) - (s * s));
  p.yy = (2 * K) * P2 - (3 * K) * (s * s);
  p.xz = K * (3 * s * c);
  return p;
}

}  // namespace quendrill
