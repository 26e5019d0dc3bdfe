// Storage of the large arrays (coefficient triangles, recursion tables, the text of a model)
// that are written once and then read many times.
#pragma once

#include <cstddef>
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

}  // namespace quendrill
