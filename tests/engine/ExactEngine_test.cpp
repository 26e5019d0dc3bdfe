// The exact engine against the point-by-point loop (BELPNMDT when the latitude has moved by
// more than 3e-5 degrees since the last evaluation, RNTGRAVFDPNM for every point): the
// same bits for every thread count, batch size and mix of rows and scattered points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/Coordinates.hpp"
#include "core/NormalGravity.hpp"
#include "core/ReducedModel.hpp"
#include "core/Triangle.hpp"
#include "engine/ExactKernels.hpp"
#include "engine/LegendreTables.hpp"
#include "engine/PointEngine.hpp"
#include "engine/ThreadPool.hpp"
#include "reference/ReferenceLegendre.hpp"
#include "reference/ReferencePointLoop.hpp"
#include "support/SyntheticModel.hpp"

namespace quendrill {
namespace {

// Scattered points, rows sharing their longitudes (as a grid written row by row), short
// rows, rows with creeping latitudes, a parallel at two heights, poles and high latitudes
// where the sectorial functions underflow.
std::vector<Geodetic> mixed_points() {
  std::vector<Geodetic> p;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> lon(-180, 360), lat(-90, 90), h(-500, 9000);
  for (int i = 0; i < 13; ++i) p.push_back({lat(rng), lon(rng), h(rng)});
  for (const double B : {52.25, 52.0, 51.75, -10.5, 88.9}) {  // 5 rows of 19 longitudes
    for (int j = 0; j < 19; ++j) p.push_back({B, -30.0 + 2.5 * j, 120});
  }
  for (int j = 0; j < 9; ++j) p.push_back({52.25, -30.0 + 2.5 * j, 120});   // shorter row
  for (int j = 0; j < 8; ++j) p.push_back({33.0, 10.0 * j, 0});             // exactly 8
  for (int j = 0; j < 7; ++j) p.push_back({-33.0, 10.0 * j, 0});            // 7: scattered
  for (int j = 0; j < 12; ++j) p.push_back({80.0 + 1e-5 * j, 5.0 * j, 0});  // creeping
  for (int j = 0; j < 10; ++j) p.push_back({45.0, 1.0 * j, j % 2 ? 2000.0 : 0.0});
  for (const double B : {90.0, -90.0, 89.999999}) p.push_back({B, 17.0, 0});
  for (int i = 0; i < 9; ++i) p.push_back({lat(rng), lon(rng), h(rng)});
  return p;
}

// The engine's values (nine per point) against the point loop's.
void expect_same_bits(const std::vector<std::array<double, 9>>& a, const std::vector<double>& b,
                      const std::string& what) {
  ASSERT_EQ(a.size() * 9, b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 9; ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a[i][k]), std::bit_cast<std::uint64_t>(b[9 * i + k]))
          << what << ": point " << i << " element " << k << ": " << a[i][k] << " vs "
          << b[9 * i + k];
}

class ExactEngineBits : public ::testing::TestWithParam<int> {};  // degree

TEST_P(ExactEngineBits, SameBitsAsThePointLoopForEveryThreadCountAndBatchSize) {
  const ReducedModel M = make_synthetic_model(GetParam(), 7);
  const std::vector<Geodetic> points = mixed_points();
  const auto ref = reference_point_loop(M, points);
  for (const int threads : {1, 2, 5}) {
    for (const std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      auto engine = make_exact_engine(M, console_elements(), threads);
      std::vector<double> out(points.size() * 9);
      for (std::size_t i = 0; i < points.size(); i += batch) {
        const std::size_t n = std::min(batch, points.size() - i);
        engine->compute(std::span(points).subspan(i, n), std::span(out).subspan(9 * i, 9 * n));
      }
      expect_same_bits(ref, out,
                       "threads " + std::to_string(threads) + " batch " + std::to_string(batch));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Degrees, ExactEngineBits, ::testing::Values(0, 1, 2, 3, 9, 70, 360));

// Both engines compute any selection of their elements in the order asked, with the values
// of the full set.
TEST(EngineElements, ASelectionInAnyOrderHasTheValuesOfTheFullSet) {
  const ReducedModel M = make_synthetic_model(30, 7);
  const std::vector<Geodetic> points = mixed_points();
  const Element picked[] = {Element::T_yy, Element::height_anomaly_ell, Element::eta};
  const int position[] = {7, 0, 4};  // in console_elements()
  for (const auto make : {&make_exact_engine, &make_fast_engine}) {
    std::vector<double> all(points.size() * 9), some(points.size() * 3);
    make(M, console_elements(), 2)->compute(points, all);
    const auto engine = make(M, std::span<const Element>(picked), 2);
    ASSERT_EQ(engine->elements().size(), 3u);
    engine->compute(points, some);
    for (std::size_t i = 0; i < points.size(); ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(some[3 * i + k]),
                  std::bit_cast<std::uint64_t>(all[9 * i + position[k]]))
            << "point " << i << " element " << k;
  }
}

TEST(EvaluateTriangle, SameBitsAsBelpnmdt) {
  for (const int N : {0, 1, 2, 3, 8, 9, 17, 360}) {
    const LegendreTables T(N);
    for (const double t : {-1.0, -0.3, 0.0, 1e-9, 0.5, 0.9998477, 1.0}) {
      std::vector<double> P(triangle_alloc(N)), P1(P.size()), P2(P.size());
      BELPNMDT(P, P1, P2, N, t);
      std::vector<double> Q(P.size(), 5.0), Q1(P.size(), 5.0), Q2(P.size(), 5.0);
      evaluate_triangle(T, N, t, Q.data(), Q1.data(), Q2.data());
      const std::size_t last = pnm_index(N, N);
      for (std::size_t k = 1; k <= last; ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(P[k]), std::bit_cast<std::uint64_t>(Q[k]))
            << "N " << N << " t " << t << " k " << k;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(P1[k]), std::bit_cast<std::uint64_t>(Q1[k]));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(P2[k]), std::bit_cast<std::uint64_t>(Q2[k]));
      }
    }
  }
}

TEST(ThreadPool, RunsEveryItemOnceAndPassesExceptionsOn) {
  ThreadPool pool(3);
  std::vector<int> hits(1000, 0);
  pool.parallel_for(hits.size(), [&](std::size_t i, int thread) {
    ASSERT_LT(thread, pool.size());
    ++hits[i];
  });
  EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 1000);
  EXPECT_THROW(pool.parallel_for(50,
                                 [](std::size_t i, int) {
                                   if (i == 17) throw std::runtime_error("item 17");
                                 }),
               std::runtime_error);
  int after = 0;  // the pool is still usable
  pool.parallel_for(1, [&](std::size_t, int) { ++after; });
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace quendrill
