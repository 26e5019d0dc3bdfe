#include "core/LargeArrays.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quendrill {

void advise_huge_pages(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (bytes < 4 * huge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + huge - 1) / huge * huge;
  const std::uintptr_t last = (start + bytes) / huge * huge;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void grow_zeroed(std::vector<double>& v, std::size_t n) {
  if (n > v.capacity()) {
    const std::size_t kept = v.size();
    v.reserve(n);
    advise_huge_pages(v.data() + kept, (n - kept) * sizeof(double));
  }
  v.resize(n, 0.0);
}

}  // namespace quendrill
