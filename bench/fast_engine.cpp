// Throughput of the fast engine and of its row builder (Google Benchmark, one thread):
//   cmake -S . -B build-bench -DQUENDRILL_BENCH=ON && cmake --build build-bench -j2
//   build-bench/bench/fast_engine_bench [path/to/egm96.txt]
// First the agreement of the two engines at degree 360 on scattered points (largest
// difference per element; on the synthetic model, and on the model file when given), then:
// EnginePoints/fast/N: scattered points at degree N, every point on its own parallel
// (items_per_second = points/s per core, all nine elements); EnginePoints/exact/360: the
// exact engine on the same points; RowBuild/N/rows/lat: the row builder for `rows`
// parallels spread over -lat..lat in one call (items_per_second = rows/s); RowPass below.
// The machine is
// shared: compare figures of one run, at a quiet moment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/ReducedModel.hpp"
#include "engine/FourierRow.hpp"
#include "engine/PointEngine.hpp"
#include "formats/NativeModelLoader.hpp"
#include "support/SyntheticModel.hpp"

namespace quendrill {
namespace {

std::vector<Geodetic> scattered(int count) {
  std::vector<Geodetic> points;
  std::uint64_t state = 12345;
  auto uniform = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int i = 0; i < count; ++i)
    points.push_back(
        Geodetic{std::asin(2 * uniform() - 1) / RAD, 360 * uniform(), 1000 * uniform()});
  return points;
}

const ReducedModel& model_of_degree(int N) {
  static std::vector<std::pair<int, ReducedModel>> models;
  for (const auto& [n, m] : models)
    if (n == N) return m;
  models.emplace_back(N, make_synthetic_model(N));
  return models.back().second;
}

using EngineMaker = std::unique_ptr<PointEngine> (*)(const ReducedModel&, std::span<const Element>,
                                                     int);

void EnginePoints(benchmark::State& state, EngineMaker make) {
  const ReducedModel& model = model_of_degree(static_cast<int>(state.range(0)));
  const auto engine = make(model, console_elements(), 1);
  const std::vector<Geodetic> points = scattered(64);
  std::vector<double> values(points.size() * 9);
  for (auto _ : state) {
    engine->compute(points, values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK_CAPTURE(EnginePoints, fast, &make_fast_engine)
    ->Arg(360)
    ->Arg(2190)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(EnginePoints, exact, &make_exact_engine)
    ->Arg(360)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void RowBuild(benchmark::State& state) {
  const ReducedModel& model = model_of_degree(static_cast<int>(state.range(0)));
  const FourierRowBuilder builder(model);
  const auto count = static_cast<std::size_t>(state.range(1));
  std::vector<double> B(count), H(count, 0.0);
  for (std::size_t k = 0; k < count; ++k)
    B[k] = static_cast<double>(state.range(2)) * (2.0 * k / count - 1);
  std::vector<FourierRow> rows(count);
  for (auto _ : state) {
    builder.build(B, H, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(RowBuild)
    ->Args({2190, 1, 80})
    ->Args({2190, 8, 30})
    ->Args({2190, 8, 80})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// RowPass/set/mirrored/rows: `rows` parallels (30..70 degrees) at degree 2190 in one call
// for the elements of a set (0: height_anomaly_ell, values; 1: xi, first derivatives;
// 2: T_xx, second derivatives; 3: the nine), with their mirrors at -phi when mirrored = 1
// (items_per_second = rows/s).
void RowPass(benchmark::State& state) {
  const ReducedModel& model = model_of_degree(2190);
  const auto nine = console_elements();
  const std::vector<std::vector<Element>> sets{
      {Element::height_anomaly_ell}, {Element::xi}, {Element::T_xx}, {nine.begin(), nine.end()}};
  const FourierRowBuilder builder(model,
                                  row_request(sets[static_cast<std::size_t>(state.range(0))]));
  const bool mirrored = state.range(1) != 0;
  const auto count = static_cast<std::size_t>(state.range(2));
  std::vector<double> B(count), H(count, 0.0);
  for (std::size_t k = 0; k < count; ++k) B[k] = 30 + (40.0 / count) * k;
  std::vector<FourierRow> rows(count), mirrors(mirrored ? count : 0);
  for (auto _ : state) {
    builder.build(B, H, rows, mirrors);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(mirrored ? 2 * count : count));
}
BENCHMARK(RowPass)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {8, 32}})->Unit(benchmark::kMillisecond);

// Largest difference per element between the engines on 2000 scattered points.
void print_agreement(const char* name, const ReducedModel& model) {
  const std::vector<Geodetic> points = scattered(2000);
  std::vector<double> exact(points.size() * 9), fast(points.size() * 9);
  make_exact_engine(model, console_elements(), 1)->compute(points, exact);
  make_fast_engine(model, console_elements(), 0)->compute(points, fast);
  std::printf("agreement fast - exact, %s, degree %d, %zu points:", name, model.max_degree,
              points.size());
  for (int k = 0; k < 9; ++k) {
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
      worst = std::max(worst, std::fabs(fast[9 * i + k] - exact[9 * i + k]));
    std::printf(" %.1e", worst);
  }
  std::printf("  (m, mGal, mGal, arcsec, arcsec, E, E, E, E)\n");
}

}  // namespace
}  // namespace quendrill

int main(int argc, char** argv) {
  using namespace quendrill;
  benchmark::Initialize(&argc, argv);
  print_agreement("synthetic", model_of_degree(360));
  if (argc > 1 && std::filesystem::exists(argv[1])) {
    std::vector<double> CNM(triangle_alloc(360), 0.0), SNM(triangle_alloc(360), 0.0);
    int MAXN = 360;
    load_model_coefficients(argv[1], CNM, SNM, MAXN);
    print_agreement(argv[1], reduce(CNM, SNM, MAXN, std::nullopt, program_ellipsoid()));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
