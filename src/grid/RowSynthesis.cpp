#include "grid/RowSynthesis.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quendrill {

namespace {

constexpr double deg_to_rad = std::numbers::pi / 180.0;

template <class T>
struct FftwFree {
  void operator()(T* p) const { fftw_free(p); }
};
template <class T>
using FftwArray = std::unique_ptr<T[], FftwFree<T>>;

template <class T>
FftwArray<T> fftw_array(std::size_t n) {
  T* p = static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(n, 1)));
  if (p == nullptr) throw std::bad_alloc();
  return FftwArray<T>(p);
}

}  // namespace

class RowSynthesis::Workspace {
 public:
  // FFT: the half spectra and the real rows of all series.
  FftwArray<fftw_complex> spectrum;
  FftwArray<double> values;
  // Rotation: cos and sin(m lambda) for the nodes of a block, [m*block + k], and the sums.
  std::vector<double> tc, ts, acc;
};

void RowSynthesis::WorkspaceDeleter::operator()(Workspace* ws) const { delete ws; }

int fft_length(const GridGeometry& grid, int N) {
  if (grid.global()) return grid.period();
  // A regional row whose increment divides the circle: the FFT of the whole parallel,
  // when its cost (folding, and 2.5 L log2 L per series) is below the rotation's (about
  // 4 operations per series and 6 for the rotation per order and node).
  const double turns = 360 / grid.dlon();
  const double L = std::round(turns);
  if (std::fabs(turns - L) > 1e-9 * L || L > 1 << 30) return 0;
  const double orders = N + 1.0;
  const double fft_cost = orders * 6 * row_series + 2.5 * row_series * L * std::log2(L);
  const double rotation_cost = grid.nx() * orders * (4.0 * row_series + 6);
  return fft_cost < rotation_cost ? static_cast<int>(L) : 0;
}

void order_cos_sin(int m, double lambda_deg, double& c, double& s) {
  const double angle = std::fmod(m * lambda_deg, 360.0) * deg_to_rad;
  c = std::cos(angle);
  s = std::sin(angle);
}

RowSynthesis::RowSynthesis(const GridGeometry& grid, int N, int max_order)
    : N_(N), M_(std::max(N, max_order)), nx_(grid.nx()) {
  const std::size_t orders = static_cast<std::size_t>(M_) + 1;
  if (const int L = fft_length(grid, N); L > 0) {
    L_ = L;
    phase_c_.resize(orders);
    phase_s_.resize(orders);
    for (int m = 0; m <= M_; ++m) order_cos_sin(m, grid.lon(0), phase_c_[m], phase_s_[m]);
    // Plan on arrays of the workspace's kind (fftw_malloc alignment).
    const int half = L_ / 2 + 1;
    auto in = fftw_array<fftw_complex>(static_cast<std::size_t>(half));
    auto out = fftw_array<double>(static_cast<std::size_t>(L_));
    // FFTW_ESTIMATE: the plan, and so the rounding, does not depend on timings.
    plan_one_ = fftw_plan_dft_c2r_1d(L_, in.get(), out.get(), FFTW_ESTIMATE);
    if (plan_one_ == nullptr) throw std::bad_alloc();
    return;
  }
  step_c_.resize(orders);
  step_s_.resize(orders);
  for (int m = 0; m <= M_; ++m) order_cos_sin(m, grid.dlon(), step_c_[m], step_s_[m]);
  const int blocks = (nx_ + block - 1) / block;
  start_c_.resize(orders * blocks);
  start_s_.resize(orders * blocks);
  for (int b = 0; b < blocks; ++b) {
    // The rotation runs from the block's first node in steps of dlambda.
    const double lambda0 = grid.lon(0) + (b * block) * grid.dlon();
    for (int m = 0; m <= M_; ++m)
      order_cos_sin(m, lambda0, start_c_[b * orders + m], start_s_[b * orders + m]);
  }
}

RowSynthesis::~RowSynthesis() {
  if (plan_one_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(plan_one_));
}

RowSynthesis::WorkspacePtr RowSynthesis::make_workspace() const {
  WorkspacePtr ws(new Workspace);
  if (L_ > 0) {
    ws->spectrum = fftw_array<fftw_complex>(static_cast<std::size_t>(L_ / 2 + 1));
    ws->values = fftw_array<double>(static_cast<std::size_t>(L_));
  } else {
    const std::size_t orders = static_cast<std::size_t>(M_) + 1;
    ws->tc.resize(orders * block);
    ws->ts.resize(orders * block);
    ws->acc.resize(static_cast<std::size_t>(series_count) * block);
  }
  return ws;
}

void RowSynthesis::evaluate(const FourierRow& row, Workspace& ws, std::span<double> S,
                            SeriesMask wanted) const {
  if (L_ > 0) {
    evaluate_fft(row, ws, S, row.series & wanted);
  } else {
    evaluate_rotation(row, ws, S, row.series & wanted);
  }
}

namespace {

// Folds z[m] of series A, B (m < orders) onto the half spectrum X of length L: FFTW's
// inverse real transform adds X[b] w^bk + conj(X[b]) w^-bk = 2 Re(X[b] w^bk) for
// 0 < b < L/2 and X[b] w^bk for b = 0 and b = L/2; a frequency above L/2 is the conjugate
// of L - b.
void fold(const double* A, const double* B, int orders, const double* phase_c,
          const double* phase_s, int L, fftw_complex* X) {
  for (int m = 0, b = 0; m < orders; ++m, b = b + 1 == L ? 0 : b + 1) {  // b = m mod L
    const double c = phase_c[m];
    const double s = phase_s[m];
    const double re = (A[m] * c) + (B[m] * s);
    const double im = (A[m] * s) - (B[m] * c);
    if (b == 0 || 2 * b == L) {
      X[b][0] += re;
    } else if (2 * b < L) {
      X[b][0] += 0.5 * re;
      X[b][1] += 0.5 * im;
    } else {
      X[L - b][0] += 0.5 * re;
      X[L - b][1] -= 0.5 * im;
    }
  }
}

}  // namespace

void RowSynthesis::evaluate_fft(const FourierRow& row, Workspace& ws, std::span<double> S,
                                SeriesMask series) const {
  const int half = L_ / 2 + 1;
  fftw_complex* X = ws.spectrum.get();
  // Every series in a transform of its own (the same bits as in a batch of transforms).
  for (int j = 0; j < series_count; ++j) {
    if (!(series & series_bit(j))) continue;
    std::fill_n(&X[0][0], 2 * static_cast<std::size_t>(half), 0.0);
    fold(row.A[j].data(), row.B[j].data(), series_orders(row, j), phase_c_.data(), phase_s_.data(),
         L_, X);
    fftw_execute_dft_c2r(static_cast<fftw_plan>(plan_one_), X, ws.values.get());
    double* out = S.data() + static_cast<std::size_t>(j) * nx_;
    for (int i0 = 0; i0 < nx_; i0 += L_)
      std::copy_n(ws.values.get(), std::min(L_, nx_ - i0), out + i0);
  }
}

void RowSynthesis::evaluate_rotation(const FourierRow& row, Workspace& ws, std::span<double> S,
                                     SeriesMask series) const {
  const std::size_t orders = static_cast<std::size_t>(M_) + 1;
  int M = 0;  // highest order of the series evaluated
  for (int j = 0; j < series_count; ++j)
    if (series & series_bit(j)) M = std::max(M, series_orders(row, j) - 1);
  double* tc = ws.tc.data();
  double* ts = ws.ts.data();
  double* acc = ws.acc.data();
  for (int i0 = 0, b = 0; i0 < nx_; i0 += block, ++b) {
    const int kn = std::min(block, nx_ - i0);
    const double* c0 = start_c_.data() + b * orders;
    const double* s0 = start_s_.data() + b * orders;
    for (int m = 0; m <= M; ++m) {
      tc[m * block] = c0[m];
      ts[m * block] = s0[m];
    }
    for (int k = 1; k < kn; ++k) {
      for (int m = 0; m <= M; ++m) {
        const double c = tc[m * block + k - 1];
        const double s = ts[m * block + k - 1];
        tc[m * block + k] = (c * step_c_[m]) - (s * step_s_[m]);
        ts[m * block + k] = (s * step_c_[m]) + (c * step_s_[m]);
      }
    }
    for (int j = 0; j < series_count; ++j) {
      if (!(series & series_bit(j))) continue;
      double* a = acc + j * block;
      std::fill(a, a + block, 0.0);
      const double* A = row.A[j].data();
      const double* B = row.B[j].data();
      for (int m = 0, n_orders = series_orders(row, j); m < n_orders; ++m) {
        const double* cm = tc + m * block;
        const double* sm = ts + m * block;
        for (int k = 0; k < kn; ++k) a[k] += (A[m] * cm[k]) + (B[m] * sm[k]);
      }
      std::copy_n(a, kn, S.data() + static_cast<std::size_t>(j) * nx_ + i0);
    }
  }
}

}  // namespace quendrill
