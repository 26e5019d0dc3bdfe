// The hot loops of the exact engine, in SIMD lanes. Every lane performs exactly the
// operations of BELPNMDT and RNTGRAVFDPNM for its own point, in the same order, so the
// results are bit-identical to the point-by-point computation whatever the instruction set
// (compiled without contraction into fused multiply-adds).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/ConsoleSynthesis.hpp"
#include "engine/LegendreTables.hpp"

namespace quendrill {

inline constexpr int lanes = 8;
// Aligned explicitly: the natural alignment of such a vector depends on the instruction set
// of the translation unit, and the kernels are compiled for several.
typedef double v8d __attribute__((vector_size(64), aligned(64)));

// A zero-filled array of v8d on 64-byte boundaries (std::vector would not honour the
// explicit alignment of the element type).
class V8Buffer {
 public:
  explicit V8Buffer(std::size_t n = 0)
      : data_(static_cast<v8d*>(::operator new(n * sizeof(v8d) + 1, std::align_val_t(64)))),
        size_(n) {
    std::memset(static_cast<void*>(data_), 0, n * sizeof(v8d));
  }
  ~V8Buffer() { ::operator delete(data_, std::align_val_t(64)); }
  V8Buffer(V8Buffer&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  V8Buffer(const V8Buffer&) = delete;
  V8Buffer& operator=(const V8Buffer&) = delete;
  v8d* data() { return data_; }
  const v8d* data() const { return data_; }
  v8d& operator[](std::size_t i) { return data_[i]; }
  std::size_t size() const { return size_; }

 private:
  v8d* data_;
  std::size_t size_;
};

// What a lane's point needs besides the model: for every order m the cosine and sine of
// m lambda, cm[m][lane] and sm[m][lane]; for every degree n the factor (a/r)^n, q[n][lane];
// the sign of sin(phi) for the pole limit of eta.
struct LaneInputs {
  const v8d* cm;
  const v8d* sm;
  const v8d* q;
  v8d pole_sign;
};

// Sums over the degrees per lane: G[1..8] (before the final scaling) and eta at a pole.
// (Structs of their own rather than DegreeTotals<v8d>: a template argument would lose the
// vector's explicit alignment.)
struct LaneSums {
  v8d G[9];
  v8d eta;
};

// Points whose Legendre functions come from different arguments t (one per lane): the
// functions are computed degree by degree and summed at once (O(N) working memory,
// `work` holds 2 (N+3) vectors).
void synthesize_lanes(const LegendreTables& T, const double* CNM, const double* SNM, int N,
                      const v8d& t, const LaneInputs& in, LaneSums& out, v8d* work);

// The Legendre functions of one argument t with their colatitude derivatives, the values
// of BELPNMDT on the triangle, into P, P1, P2 (Legendre layout, (N+2)^2 + 1 entries; only
// the triangle and the two entries after it are written).
void evaluate_triangle(const LegendreTables& T, int N, double t, double* P, double* P1, double* P2);

// Rows of points sharing their longitudes: lane l of row r is the point at longitude l of
// that row; rows differ by their Legendre functions (P, P1, P2 of evaluate_triangle) and
// their factors q. The products of the coefficients with cos and sin of m lambda are formed
// once for all rows.
struct RowInputs {
  const double* P;
  const double* P1;
  const double* P2;
  const v8d* q;
  v8d pole_sign;
};
void synthesize_rows(const double* CNM, const double* SNM, int N, const v8d* cm, const v8d* sm,
                     int R, const RowInputs* rows, LaneSums* out);

}  // namespace quendrill
