// Storage of the large arrays (coefficient triangles, recursion tables, the text of a model)
// that are written once and then read many times.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quendrill {

// Asks the system to back the 2 MB pages inside [p, p + bytes) with huge pages, before they
// are first written: on a virtual machine every first write to a 4 KB page traps to the
// hypervisor, and filling a degree-2190 triangle page by page cost more than parsing its
// text. Advice only, for buffers of 8 MB and more; the memory is the same without it.
void advise_huge_pages(void* p, std::size_t bytes);

// Resizes v to n entries, the new ones zero, on storage advised as above when the vector
// has to grow.
void grow_zeroed(std::vector<double>& v, std::size_t n);

// n zeroed doubles for tables built once at start-up and then only read. From 1 MB on
// the storage is fresh pages from the system (zero already), whole 2 MB pages aligned to
// them and asked for as huge pages (at most 2 MB more than needed), so that filling it
// costs a few page faults instead of one per 4 KB. Throws std::bad_alloc.
class PageArrayFree {
 public:
  PageArrayFree() = default;
  explicit PageArrayFree(std::size_t mapped) : mapped_(mapped) {}
  void operator()(double* p) const;

 private:
  std::size_t mapped_ = 0;  // bytes mapped for p; 0 for storage from the heap
};
using PageArray = std::unique_ptr<double[], PageArrayFree>;
PageArray page_array(std::size_t n);

}  // namespace quendrill
