// The console program's reading of its own model format: one header line "GM/1e14 a",
// then records n m C S ..., read with the free-format record reader.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace quendrill {

// Reads the model file `path` (one header line, then records n m C S ...) into CNM and
// SNM at n(n+1)/2 + m for 1 <= n <= MAXN, 0 <= m <= n; n and m are the nearest integers,
// halves away from zero. Records with fewer than four values are passed over, and so are
// records of degree below 1 or above MAXN and of order below 0 or above the degree.
// Afterwards MAXN is lowered to the degree of the last four-value record when that is
// smaller; a file without such a record, or whose last degree is negative, gives MAXN 0.
void load_model_coefficients(const std::string& path, std::span<double> CNM, std::span<double> SNM,
                             int& MAXN);

// The records of a model file that the loader reads, in file order: every line after the
// header with at least four values, as (n, m, C, S) with n and m rounded as above. Returns
// false when there is no such record; otherwise last_degree is the degree of the last.
// read_error (when given) tells whether reading stopped on an error of the file system;
// header (when given) receives the header line. The file is opened and read once.
bool scan_model_records(const std::string& path,
                        const std::function<void(int n, int m, double C, double S)>& visit,
                        int& last_degree, bool* read_error = nullptr,
                        std::string* header = nullptr);

}  // namespace quendrill
