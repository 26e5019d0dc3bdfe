#include "core/GaussianFilter.hpp"

#include <cmath>

#include "core/Triangle.hpp"

namespace quendrill {

double gaussian_b(double radius_m, double a_m) {
  return std::log(2.0) / (1.0 - std::cos(radius_m / a_m));
}

std::vector<double> gaussian_weights(double radius_m, double a_m, int N) {
  const double b = gaussian_b(radius_m, a_m);
  // Start where the minimal solution has fallen far below the dominant one at degree N:
  // their ratio decreases like exp(-(M^2 - N^2)/b) while n < b and faster beyond.
  const int M = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(N) * N + 80.0 * b))) + 20;
  std::vector<double> W(static_cast<std::size_t>(N) + 1, 0.0);
  double above = 0.0, here = 1e-300;  // W_{n+1}, W_n up to a common factor
  for (int n = M; n >= 1; --n) {
    const double below = above + ((2.0 * n + 1.0) / b) * here;  // W_{n-1}
    above = here;
    here = below;
    if (n - 1 <= N) W[static_cast<std::size_t>(n - 1)] = here;
    if (here > 1e250) {  // keep the numbers in range; the ratios are what counts
      above *= 1e-250;
      here *= 1e-250;
      for (int k = n - 1; k <= N; ++k) W[static_cast<std::size_t>(k)] *= 1e-250;
    }
  }
  const double W0 = W[0];
  for (double& w : W) w /= W0;
  return W;
}

void apply_degree_weights(ReducedModel& model, const std::vector<double>& W) {
  const bool sigmas = !model.sigma_C.empty();
  for (int n = 0; n <= model.max_degree && n < static_cast<int>(W.size()); ++n) {
    for (int m = 0; m <= n; ++m) {
      const std::size_t k = cnm_index(n, m);
      model.C[k] *= W[static_cast<std::size_t>(n)];
      model.S[k] *= W[static_cast<std::size_t>(n)];
      if (sigmas) {
        model.sigma_C[k] *= W[static_cast<std::size_t>(n)];
        model.sigma_S[k] *= W[static_cast<std::size_t>(n)];
      }
    }
  }
}

}  // namespace quendrill
