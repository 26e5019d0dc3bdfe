// The readers of the model formats behind read_model(); internal to src/formats.
#pragma once

#include <string>
#include <vector>

#include "formats/GzipText.hpp"
#include "formats/ModelReader.hpp"

namespace quendrill {

// Collects coefficients as a reader meets them: stores those of degree 1 ... `limit` at
// cnm_index(n,m) (growing the arrays as higher degrees arrive), keeps C(0,0), and counts
// the distinct (n,m) of the file.
class CoefficientSink {
 public:
  CoefficientSink(LoadedModel& model, int limit);
  // Allocates the arrays for degree min(N, limit) at once.
  void reserve(int N);
  // Precondition: 0 <= m <= n <= max_model_degree.
  void set(int n, int m, double C, double S);
  // The standard deviations of a coefficient set before (kept like it).
  void set_sigma(int n, int m, double sigma_C, double sigma_S);
  // The stored C(n,m) and S(n,m), or nullptr when the degree is not kept.
  double* C_at(int n, int m);
  double* S_at(int n, int m);
  int highest_degree() const { return highest_; }
  long distinct_count() const { return distinct_; }
  // Sets model.kept_degree = min(limit, highest degree met) and model.coefficient_count.
  void finish();

 private:
  LoadedModel& model_;
  int limit_;
  int allocated_ = 0;  // degree the arrays hold
  int highest_ = 0;
  std::vector<bool> seen_;
  long distinct_ = 0;
};

// The readers of the three formats; messages name text.path.
void read_native_model(const TextFile& text, const ModelReadOptions& options, LoadedModel& model);
void read_icgem_model(const TextFile& text, const ModelReadOptions& options, LoadedModel& model);
void read_table_model(const TextFile& text, const ModelReadOptions& options, LoadedModel& model);

}  // namespace quendrill
