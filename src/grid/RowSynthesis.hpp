// The Fourier series of one parallel (FourierRow, the lumped coefficients per order) at
// all the equally spaced longitudes of a grid row.
//
// Each series is S(lambda) = sum_m A[m] cos(m lambda) + B[m] sin(m lambda)
//                         = Re sum_m z[m] exp(i m k dlambda),  z[m] = (A[m] - i B[m]) exp(i m
//                         lambda0)
// at lambda = lambda0 + k dlambda.
// - A row whose increment divides the circle (L = 360/dlambda longitudes on the parallel),
//   always when the grid is global and otherwise when it is cheaper, is one inverse real
//   FFT of length L: the z[m] are folded onto the L frequencies m mod L, which gives the
//   exact sum at the nodes for any L, with or without aliasing (L >= 2N+1 keeps every
//   order on its own frequency). FFTW, Frigo & Johnson (2005), Proc. IEEE 93:216-231.
//   O(N + L log L) per series; a regional row keeps the nodes it has.
// - Any other row by the rotation exp(i m (lambda + dlambda)) = exp(i m lambda) exp(i m
//   dlambda) along the longitude, restarted from directly evaluated cosines and sines every
//   `block` nodes so that rounding cannot grow with the length of the row, and the sums of
//   all series over a block of nodes at once. O(N) per node and series.
// Every node's sum is formed in the same order whichever thread evaluates it.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/FourierRow.hpp"
#include "grid/GridGeometry.hpp"

namespace quendrill {

class RowSynthesis {
 public:
  // Tables for the columns of `grid`, orders up to N for the first row_series series and
  // up to max_order (default N) for the others a row holds. Creates the FFT plans:
  // construct it in one thread at a time; evaluate() may then run in any number of threads.
  RowSynthesis(const GridGeometry& grid, int N, int max_order = -1);
  ~RowSynthesis();
  RowSynthesis(const RowSynthesis&) = delete;
  RowSynthesis& operator=(const RowSynthesis&) = delete;

  int nx() const { return nx_; }

  // Working storage of one thread.
  class Workspace;
  struct WorkspaceDeleter {
    void operator()(Workspace* ws) const;
  };
  using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceDeleter>;
  WorkspacePtr make_workspace() const;

  // S[j*nx + i] = S_j(lon(i)) for the series j the row holds (row.series) and `wanted`
  // names, i < nx; S must have room for the highest of them. row.N must not exceed N nor
  // row.orders[j] - 1 the max_order. Each series is summed alone: its values do not depend
  // on the other series of the row.
  void evaluate(const FourierRow& row, Workspace& ws, std::span<double> S,
                SeriesMask wanted = ~SeriesMask{0}) const;

  // Nodes per restart of the rotation in a regional row.
  static constexpr int block = 16;

 private:
  void evaluate_fft(const FourierRow& row, Workspace& ws, std::span<double> S,
                    SeriesMask series) const;
  void evaluate_rotation(const FourierRow& row, Workspace& ws, std::span<double> S,
                         SeriesMask series) const;

  int N_ = 0;
  int M_ = 0;  // highest order of any series
  int nx_ = 0;
  int L_ = 0;                              // FFT length; 0 for the rotation
  std::vector<double> phase_c_, phase_s_;  // cos, sin(m lambda0) (FFT)
  std::vector<double> step_c_, step_s_;    // cos, sin(m dlambda) (rotation)
  std::vector<double> start_c_, start_s_;  // cos, sin(m lambda) at each block's first node
  void* plan_one_ = nullptr;               // fftw_plan of one series
};

// The FFT length for the rows of `grid` with orders up to N, or 0 for the rotation.
int fft_length(const GridGeometry& grid, int N);

// cos(m lambda), sin(m lambda) for lambda in degrees, the angle m*lambda reduced to one
// turn before the conversion to radians.
void order_cos_sin(int m, double lambda_deg, double& c, double& s);

}  // namespace quendrill
