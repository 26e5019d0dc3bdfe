#include "core/LargeArrays.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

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

void PageArrayFree::operator()(double* p) const {
#if defined(__linux__)
  if (mapped_ > 0) {
    ::munmap(p, mapped_);
    return;
  }
#endif
  std::free(p);
}

PageArray page_array(std::size_t n) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  if (n > SIZE_MAX / sizeof(double) - huge) throw std::bad_alloc();
  const std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(double);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= huge / 2) {
    // Map one huge page more than needed and keep the aligned part.
    const std::size_t size = (bytes + huge - 1) / huge * huge;
    void* m =
        ::mmap(nullptr, size + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t aligned = (start + huge - 1) / huge * huge;
    if (aligned > start) ::munmap(m, aligned - start);
    if (const std::uintptr_t tail = start + size + huge - (aligned + size); tail > 0)
      ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* p = reinterpret_cast<double*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE);
    return PageArray(p, PageArrayFree(size));
  }
#endif
  void* p = std::calloc(bytes / sizeof(double), sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  return PageArray(static_cast<double*>(p));
}

}  // namespace quendrill
