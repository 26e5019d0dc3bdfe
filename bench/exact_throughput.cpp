// Points per second of the exact engine: reads a native model and a point file, then
// times the engine alone on all points (in batches as the pipeline feeds it) for each
// thread count given, and checks that every thread count gives the same bits.
//
//   bench_exact_throughput MODEL POINTS THREADS...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"
#include "engine/PointEngine.hpp"
#include "engine/PointPipeline.hpp"
#include "formats/NativeModelLoader.hpp"
#include "formats/NativePointReader.hpp"

using namespace quendrill;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s MODEL POINTS THREADS...\n", argv[0]);
    return 2;
  }
  int MAXN = max_degree_exact;
  std::vector<double> CNM(triangle_alloc(MAXN), 0.0), SNM(triangle_alloc(MAXN), 0.0);
  load_model_coefficients(argv[1], CNM, SNM, MAXN);
  const ReducedModel model = reduce(CNM, SNM, MAXN, std::nullopt, program_ellipsoid());
  NativePointReader reader(argv[2]);
  PointBatch all;
  while (reader.read(all, 1 << 20)) {
  }
  const std::size_t n = all.size();
  std::printf("degree %d, %zu points\n", MAXN, n);
  std::vector<double> first;
  for (int a = 3; a < argc; ++a) {
    const int threads = std::atoi(argv[a]);
    auto engine = make_exact_engine(model, console_elements(), threads);
    const std::size_t K = engine->elements().size();
    std::vector<double> values(n * K);
    constexpr std::size_t batch = 16384;  // as the program feeds the engine
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < n; i += batch) {
      const std::size_t m = std::min(batch, n - i);
      engine->compute(std::span(all.points).subspan(i, m), std::span(values).subspan(i * K, m * K));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("threads %d: %.3f s, %.0f points/s\n", threads, s, n / s);
    if (first.empty()) {
      first = values;
    } else if (std::memcmp(first.data(), values.data(), values.size() * sizeof(double)) != 0) {
      std::printf("  RESULTS DIFFER from the first thread count\n");
      return 1;
    }
  }
  return 0;
}
