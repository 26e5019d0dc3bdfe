// How much memory a command may claim for what it reads, and sizes written for people.
// Every allocation whose size an input decides (a model's degree, the text of a pipe or of
// a gzip file) is checked against the budget before it is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendrill {

// Three quarters of the physical memory, or less where a resource limit (ulimit -v, -d) or
// the control group's memory.max allows less. Bytes.
std::uint64_t default_memory_budget();

// A size such as "4G", "512M", "1.5GB", "2GiB" or "800000" in bytes: K, M, G, T (with or
// without a B) are powers of 1000, Ki, Mi, Gi, Ti (with or without a B) powers of 1024.
// nullopt when the text is not a size or the size does not fit 64 bits.
std::optional<std::uint64_t> parse_memory_size(std::string_view text);

// Bytes for people, three significant digits: "3.2 GB", "512 MB", "12 kB", "800 bytes".
std::string memory_text(double bytes);

// The number of (n,m) pairs of a triangle to degree N, (N+1)(N+2)/2, in 64 bits for any
// N >= -1 that fits an int.
constexpr std::uint64_t triangle_pairs(std::int64_t N) {
  return N < 0 ? 0 : static_cast<std::uint64_t>(N + 1) * static_cast<std::uint64_t>(N + 2) / 2;
}

// The highest degree N whose triangle (N+1)(N+2)/2 holds at most `pairs` pairs (-1 for
// none).
int degree_for_pairs(std::uint64_t pairs);

}  // namespace quendrill
