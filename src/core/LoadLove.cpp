#include "core/LoadLove.hpp"

#include <iterator>

namespace quendrill {

namespace {

// Wahr, Molenaar & Bryan 1998, Table 1: the degree and k'_n.
struct LoveEntry {
  int n;
  double k;
};
constexpr LoveEntry love_table[] = {
    {0, 0.000},    {1, 0.027},    {2, -0.303},   {3, -0.194},  {4, -0.132},  {5, -0.104},
    {6, -0.089},   {7, -0.081},   {8, -0.076},   {9, -0.072},  {10, -0.069}, {12, -0.064},
    {15, -0.058},  {20, -0.051},  {30, -0.040},  {40, -0.033}, {50, -0.027}, {70, -0.020},
    {100, -0.014}, {150, -0.010}, {200, -0.007},
};

}  // namespace

double load_love_number(int n) {
  const LoveEntry& last = love_table[std::size(love_table) - 1];
  if (n >= last.n) return last.k * last.n / n;
  std::size_t i = 1;
  while (love_table[i].n < n) ++i;
  const LoveEntry& lo = love_table[i - 1];
  const LoveEntry& hi = love_table[i];
  if (hi.n == n) return hi.k;
  return lo.k + (hi.k - lo.k) * (n - lo.n) / (hi.n - lo.n);
}

double load_factor(int n) { return (2.0 * n + 1.0) / (1.0 + load_love_number(n)); }

}  // namespace quendrill
