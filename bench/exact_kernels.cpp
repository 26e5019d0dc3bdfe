// Google Benchmark kernels of the exact engine at degree 360: the Legendre functions of one
// argument (the reference BELPNMDT and the tabled evaluate_triangle), the fused functions
// and synthesis of 8 points in lanes, and the synthesis of rows sharing longitudes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/ConsoleVectors.hpp"
#include "core/Constants.hpp"
#include "core/Triangle.hpp"
#include "engine/ExactKernels.hpp"
#include "reference/ReferenceLegendre.hpp"

using namespace quendrill;

namespace {

constexpr int N = 360;

struct Model {
  std::vector<double> C, S;
  Model() : C(triangle_alloc(N)), S(triangle_alloc(N)) {
    for (int n = 2; n <= N; ++n)
      for (int m = 0; m <= n; ++m) {
        C[cnm_index(n, m)] = 1e-5 / (n * n) * std::sin(n + 3.0 * m);
        S[cnm_index(n, m)] = m ? 1e-5 / (n * n) * std::cos(2.0 * n - m) : 0;
      }
  }
};

void BM_Belpnmdt(benchmark::State& state) {
  std::vector<double> P(triangle_alloc(N)), P1(P.size()), P2(P.size());
  for (auto _ : state) {
    BELPNMDT(P, P1, P2, N, 0.6);
    benchmark::DoNotOptimize(P.data());
  }
}
BENCHMARK(BM_Belpnmdt);

void BM_EvaluateTriangle(benchmark::State& state) {
  const LegendreTables T(N);
  std::vector<double> P(triangle_alloc(N)), P1(P.size()), P2(P.size());
  for (auto _ : state) {
    evaluate_triangle(T, N, 0.6, P.data(), P1.data(), P2.data());
    benchmark::DoNotOptimize(P.data());
  }
}
BENCHMARK(BM_EvaluateTriangle);

struct LaneData {
  V8Buffer cm, sm, q, work;
  LaneData() : cm(N + 1), sm(N + 1), q(N + 1), work(2 * (N + 3)) {
    for (int m = 0; m <= N; ++m)
      for (int l = 0; l < lanes; ++l) {
        cm[m][l] = std::cos(m * (0.1 + l));
        sm[m][l] = std::sin(m * (0.1 + l));
      }
    for (int n = 0; n <= N; ++n)
      for (int l = 0; l < lanes; ++l) q[n][l] = std::pow(0.999, n);
  }
};

// 8 points with their own latitudes: functions and synthesis together.
void BM_SynthesizeLanes(benchmark::State& state) {
  const LegendreTables T(N);
  const Model M;
  LaneData d;
  v8d t;
  for (int l = 0; l < lanes; ++l) t[l] = -0.9 + 0.2 * l;
  LaneInputs in{d.cm.data(), d.sm.data(), d.q.data(), {}};
  for (int l = 0; l < lanes; ++l) in.pole_sign[l] = 1;
  LaneSums out;
  for (auto _ : state) {
    synthesize_lanes(T, M.C.data(), M.S.data(), N, t, in, out, d.work.data());
    benchmark::DoNotOptimize(&out);
  }
  state.SetItemsProcessed(state.iterations() * lanes);
}
BENCHMARK(BM_SynthesizeLanes);

// R rows of 8 longitudes each.
void BM_SynthesizeRows(benchmark::State& state) {
  const int R = static_cast<int>(state.range(0));
  const LegendreTables T(N);
  const Model M;
  LaneData d;
  std::vector<std::vector<double>> tri(3 * R, std::vector<double>(triangle_alloc(N)));
  std::vector<RowInputs> rows(R);
  for (int r = 0; r < R; ++r) {
    evaluate_triangle(T, N, 0.1 * r, tri[3 * r].data(), tri[3 * r + 1].data(),
                      tri[3 * r + 2].data());
    rows[r] =
        RowInputs{tri[3 * r].data(), tri[3 * r + 1].data(), tri[3 * r + 2].data(), d.q.data(), {}};
    for (int l = 0; l < lanes; ++l) rows[r].pole_sign[l] = 1;
  }
  std::vector<LaneSums> out(R);
  for (auto _ : state) {
    synthesize_rows(M.C.data(), M.S.data(), N, d.cm.data(), d.sm.data(), R, rows.data(),
                    out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * lanes * R);
}
BENCHMARK(BM_SynthesizeRows)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

}  // namespace
