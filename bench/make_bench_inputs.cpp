// Writes the inputs of the throughput benchmark into a folder:
//   model.txt           the synthetic degree-N model of the tests (Kaula's spectrum, the
//                       Earth's C20), in the native format;
//   scattered.txt       P points at random positions (every point a new latitude);
//   rows.txt            P points of a grid written row by row: 0.25-degree spacing in
//                       longitude over the whole parallel, one height;
//   bench.egm, bench.egm.cof  the same model for GeographicLib's Gravity tool, with the
//                       normal ellipsoid's constants (GM, a, J2, omega).
//
//   bench_make_inputs DIR [N [P]]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"
#include "support/SyntheticModel.hpp"

using namespace quendrill;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [N [P]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int N = argc > 2 ? std::atoi(argv[2]) : 360;
  const int P = argc > 3 ? std::atoi(argv[3]) : 20000;
  std::mt19937_64 rng(2026);
  std::vector<double> C(triangle_alloc(N), 0.0), S(C.size(), 0.0);
  for (const testing::Coefficient& c : testing::synthetic_earth_model(N, 2026)) {
    C[cnm_index(c.n, c.m)] = c.C;
    S[cnm_index(c.n, c.m)] = c.S;
  }

  {
    std::FILE* f = std::fopen((dir + "/model.txt").c_str(), "w");
    if (!f) {
      std::perror(dir.c_str());
      return 1;
    }
    std::fprintf(f, "3.986004415 6378136.3 synthetic degree-%d model (Kaula spectrum)\n", N);
    for (int n = 2; n <= N; ++n)
      for (int m = 0; m <= n; ++m)
        std::fprintf(f, "%d %d %.17e %.17e\n", n, m, C[cnm_index(n, m)], S[cnm_index(n, m)]);
    std::fclose(f);
  }
  {
    std::uniform_real_distribution<double> lon(-180, 180), z(-1, 1), h(-100, 3000);
    std::FILE* f = std::fopen((dir + "/scattered.txt").c_str(), "w");
    std::fprintf(f, "name lon lat h (random points)\n");
    for (int i = 0; i < P; ++i) {
      const double lat = std::asin(z(rng)) * 180 / pi;  // uniform on the sphere
      std::fprintf(f, "S%d %.8f %.8f %.3f\n", i, lon(rng), lat, h(rng));
    }
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen((dir + "/rows.txt").c_str(), "w");
    std::fprintf(f, "name lon lat h (grid rows, 0.25 degree)\n");
    for (int i = 0; i < P; ++i) {
      const int row = i / 1440, col = i % 1440;
      std::fprintf(f, "G%d %.2f %.2f 0\n", i, -180 + 0.25 * col, 60 - 0.25 * (row % 600));
    }
    std::fclose(f);
  }
  {
    std::ofstream egm(dir + "/bench.egm");
    egm << "EGMF-1\nName bench\nDescription synthetic degree-" << N << " model\n"
        << "ModelRadius 6378136.3\nModelMass 3.986004415e14\nAngularVelocity 7.292115e-5\n"
        << "ReferenceRadius 6378136.3\nReferenceMass 3.986004415e14\n"
        << "DynamicalFormFactor 0.001082636277388\nNormalization full\nByteOrder little\n"
        << "ID QBENCH01\n";
    // Coefficients by order, then degree (C from m = 0, S from m = 1), then an empty
    // correction set.
    std::ofstream cof(dir + "/bench.egm.cof", std::ios::binary);
    cof.write("QBENCH01", 8);
    const std::int32_t nm[2] = {N, N};
    cof.write(reinterpret_cast<const char*>(nm), sizeof nm);
    for (int m = 0; m <= N; ++m)
      for (int n = m; n <= N; ++n) {
        const double c = n >= 2 ? C[cnm_index(n, m)] : 0.0;
        cof.write(reinterpret_cast<const char*>(&c), sizeof c);
      }
    for (int m = 1; m <= N; ++m)
      for (int n = m; n <= N; ++n) {
        const double s = n >= 2 ? S[cnm_index(n, m)] : 0.0;
        cof.write(reinterpret_cast<const char*>(&s), sizeof s);
      }
    const std::int32_t none[2] = {-1, -1};
    cof.write(reinterpret_cast<const char*>(none), sizeof none);
  }
  return 0;
}
